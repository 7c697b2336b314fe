#include "serial/port.h"

#include "base/clock.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

std::atomic<int> LinkState{0};
std::atomic<int> PortFd{-1};
std::string PortName;
int PortBaud = 0;
std::string LastPortName;
int LastPortBaud = 0;
uint64_t ConnectTime = 0;

namespace {
std::mutex PortNameLock;

struct SpeedEntry {
    int baud;
    unsigned constant;
};

constexpr SpeedEntry SpeedTable[] = {
    {50, B50},       {75, B75},       {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

void SetPortName(const std::string& name)
{
    std::lock_guard<std::mutex> hold(PortNameLock);
    PortName = name;
}

// What a port system call returned, and its errno, saved at once.
struct TCallResult {
    int result;
    int error;
};

// One port system call, framed by the phase number the busy report names.
template <typename Call>
TCallResult InPhase(TSerialPhase phase, Call call)
{
    SerialPhase.store(phase);
    const int result = call();
    const int error = errno;
    SerialPhase.store(PhaseNone);
    return {result, error};
}

// The termios record built from zeros: raw 8-bit, no processing, reads return
// at once with whatever is buffered (VMIN = VTIME = 0).
termios LineSettings(int baud, int dataBits, int parity, int stopBits)
{
    termios t{};
    t.c_cflag = LineControlFlags(baud, dataBits, parity, stopBits);
    const speed_t speed = SpeedConstant(SupportedBaud(baud));
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

// Closes what was opened and posts the failure with its cause. Always false.
bool FailOpen(const std::string& path, int code, int error)
{
    ClosePort();
    PostPortFailure(code, path, error);
    return false;
}
}

int SupportedBaud(int baud)
{
    for (const SpeedEntry& e : SpeedTable)
        if (e.baud == baud)
            return baud;
    return 38400;
}

unsigned SpeedConstant(int baud)
{
    for (const SpeedEntry& e : SpeedTable)
        if (e.baud == baud)
            return e.constant;
    return B38400;
}

unsigned LineControlFlags(int baud, int dataBits, int parity, int stopBits)
{
    unsigned size = CS8;
    switch (dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    default: break;
    }
    unsigned parityBits = 0;
    if (parity == 1)
        parityBits = PARENB | PARODD;
    else if (parity == 2)
        parityBits = PARENB;
    const unsigned stop = stopBits == 2 ? CSTOPB : 0u;
    return SpeedConstant(SupportedBaud(baud)) | CREAD | CLOCAL | size | parityBits | stop;
}

std::string PortNameForReport()
{
    std::lock_guard<std::mutex> hold(PortNameLock);
    return PortName;
}

bool OpenPort(const std::string& path, int baud, int dataBits, int parity, int stopBits)
{
    const int wasState = LinkState.exchange(LinkNone);
    if (wasState == LinkOpen)
        ClosePort();

    const TCallResult opened =
        InPhase(PhaseOpen, [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); });
    const int fd = opened.result;
    PortFd.store(fd);
    if (fd < 0)
        return FailOpen(path, ReportOpenFailed, opened.error);
    // Exclusive use is a courtesy to other programs; the link works without it.
    InPhase(PhaseExclusive, [&] { return ::ioctl(fd, TIOCEXCL); });

    const termios settings = LineSettings(baud, dataBits, parity, stopBits);
    const TCallResult flushed = InPhase(PhaseFlush, [&] { return ::ioctl(fd, TCFLSH, TCIOFLUSH); });
    if (flushed.result != 0)
        return FailOpen(path, ReportFlushFailed, flushed.error);
    const TCallResult set = InPhase(PhaseAttributes, [&] { return ::tcsetattr(fd, TCSANOW, &settings); });
    if (set.result != 0)
        return FailOpen(path, ReportConfigureFailed, set.error);

    const uint64_t now = NowMs();
    LastRxTime.store(now);
    LastTxTime.store(now);
    ConnectTime = now;
    SetPortName(path);
    PortBaud = SupportedBaud(baud);
    LastPortName = path;
    LastPortBaud = PortBaud;
    // Everything above is in place before the serial thread can see the link.
    LinkState.store(LinkOpen);
    return true;
}

void ClosePort()
{
    LinkState.store(LinkNone);
    AwaitSerialPasses();
    const int fd = PortFd.exchange(-1);
    if (fd != -1)
        InPhase(PhaseClose, [&] { return ::close(fd); });
    SetPortName(std::string());
    PortBaud = 0;
}

bool QueryModemLines(int& bits)
{
    bits = 0;
    return LinkIsOpen() && ::ioctl(PortFd.load(), TIOCMGET, &bits) == 0;
}

void SetModemLine(int mask, bool raise)
{
    if (!LinkIsOpen())
        return;
    int bits = mask;
    (void)::ioctl(PortFd.load(), raise ? TIOCMBIS : TIOCMBIC, &bits);
}

void SendBreak()
{
    if (LinkIsOpen())
        (void)::ioctl(PortFd.load(), TCSBRK, 0);
}

std::string PortTtyName()
{
    const int fd = PortFd.load();
    if (fd < 0)
        return {};
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) != 0)
        return {};
    return name;
}
