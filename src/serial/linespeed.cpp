#include "serial/linespeed.h"

// The kernel's own record (struct termios2, BOTHER, CBAUD, IBSHIFT) and its
// requests TCSETS2 / TCGETS2; <termios.h> must not be included here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace {
// Both speed fields of c_cflag: output (CBAUD) and input (CBAUD << IBSHIFT).
constexpr unsigned SpeedBits = CBAUD | (CBAUD << IBSHIFT);
}

unsigned CustomSpeedConstant()
{
    return BOTHER;
}

int SetCustomLineSpeed(int fd, unsigned controlFlags, int baud)
{
    termios2 t{};
    t.c_cflag = (controlFlags & ~SpeedBits) | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    return ::ioctl(fd, TCSETS2, &t);
}

int ReadLineSpeed(int fd, int& baud)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return -1;
    // The kernel fills c_ospeed from the speed constant as well, so this is
    // the speed in force however it was set.
    baud = int(t.c_ospeed);
    return 0;
}
