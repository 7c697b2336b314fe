/*
 * Probes TCGETS2 on a new pseudo-terminal master; only ENOSYS counts as missing, so any other
 * error still reports support.
 */
#include "support/termios2.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool Termios2Available()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    termios2 t{};
    const bool available = ::ioctl(master, TCGETS2, &t) == 0 || errno != ENOSYS;
    ::close(master);
    return available;
}
