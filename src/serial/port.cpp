#include "serial/port.h"

#include "base/clock.h"
#include "serial/linespeed.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SpeedEntry {
    int baud;
    unsigned constant; // CustomSpeed: no standard constant
};

constexpr unsigned CustomSpeed = 0;

constexpr SpeedEntry SpeedTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {74880, CustomSpeed}, {115200, B115200},  {230400, B230400},   {250000, CustomSpeed},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The table's entry for a speed; the default speed's for one outside it.
const SpeedEntry& SpeedEntryFor(int baud)
{
    const SpeedEntry* fallback = nullptr;
    for (const SpeedEntry& e : SpeedTable) {
        if (e.baud == baud)
            return e;
        if (e.baud == DefaultBaud)
            fallback = &e;
    }
    return *fallback;
}

void SetPortName(const std::string& name)
{
    std::lock_guard<std::mutex> hold(Link.PortNameLock);
    Link.PortName = name;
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
    Link.SerialPhase.store(phase);
    const int result = call();
    const int error = errno;
    Link.SerialPhase.store(PhaseNone);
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

// Puts the line settings on the port: a speed with a standard constant
// through tcsetattr, any other as a custom speed through termios2, with the
// same flags and an otherwise empty record. 0, or -1 with errno.
int ApplyLineSettings(int fd, int baud, int dataBits, int parity, int stopBits)
{
    if (SpeedEntryFor(baud).constant != CustomSpeed) {
        const termios settings = LineSettings(baud, dataBits, parity, stopBits);
        return ::tcsetattr(fd, TCSANOW, &settings);
    }
    return SetCustomLineSpeed(fd, LineControlFlags(baud, dataBits, parity, stopBits), baud);
}

// The speed in force on fd, in bits per second. Where termios2 is missing
// altogether (ENOSYS: qemu-user runs 32-bit programs without it), the
// standard record's speed constant tells a speed of the table; a custom
// speed cannot be told that way and stays a failure. 0, or -1 with errno.
int ReadSpeedInForce(int fd, int& baud)
{
    if (ReadLineSpeedCall(fd, baud) == 0)
        return 0;
    if (errno != ENOSYS)
        return -1;
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return -1;
    const speed_t constant = cfgetospeed(&t);
    for (const SpeedEntry& e : SpeedTable)
        if (e.constant != CustomSpeed && e.constant == constant) {
            baud = e.baud;
            return 0;
        }
    errno = ENOSYS;
    return -1;
}

// Closes what was opened and posts the failure with its cause. Always false.
bool FailOpen(const std::string& path, TPortStep step, int error)
{
    ClosePort();
    PostReport(TPortFailure{step, path, error});
    return false;
}

// Sets the line and reads the speed back: a driver that cannot make the
// speed rounds it to one it can, or keeps the old one, without an error.
bool ConfigureLine(int fd, const std::string& path, int baud, int dataBits, int parity, int stopBits)
{
    const TCallResult set =
        InPhase(PhaseAttributes, [&] { return ApplyLineSettings(fd, baud, dataBits, parity, stopBits); });
    if (set.result != 0)
        return FailOpen(path, TPortStep::Configure, set.error);
    int actual = 0;
    const TCallResult read = InPhase(PhaseAttributes, [&] { return ReadSpeedInForce(fd, actual); });
    if (read.result != 0)
        return FailOpen(path, TPortStep::Configure, read.error);
    if (!SpeedWithinTolerance(baud, actual)) {
        ClosePort();
        PostReport(TSpeedRefused{path, baud, actual});
        return false;
    }
    return true;
}

// Everything the rest of the program reads about an open link, stored
// before the link state that publishes it.
void MarkLinkOpen(const std::string& path, int baud)
{
    const uint64_t now = NowMs();
    Link.LastRxTime.store(now);
    Link.LastTxTime.store(now);
    Link.ConnectTime = now;
    SetPortName(path);
    Link.PortBaud = baud;
    Link.LastPortName = path;
    Link.LastPortBaud = baud;
    Link.LinkState.store(LinkOpen);
}
}

LineSpeedQuery ReadLineSpeedCall = ReadLineSpeed;

int SupportedBaud(int baud)
{
    return SpeedEntryFor(baud).baud;
}

std::vector<int> SupportedSpeeds()
{
    std::vector<int> speeds;
    for (const SpeedEntry& e : SpeedTable)
        speeds.push_back(e.baud);
    return speeds;
}

unsigned SpeedConstant(int baud)
{
    const unsigned constant = SpeedEntryFor(baud).constant;
    return constant != CustomSpeed ? constant : CustomSpeedConstant();
}

bool SpeedWithinTolerance(int wanted, int actual)
{
    const int64_t off = int64_t(actual) - int64_t(wanted);
    return wanted > 0 && (off < 0 ? -off : off) * 50 <= int64_t(wanted);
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
    std::lock_guard<std::mutex> hold(Link.PortNameLock);
    return Link.PortName;
}

namespace {
// Takes the descriptor out of Link.PortFd and closes it, or leaves the close to
// the serial thread when it is inside a call on it.
void ReleasePortFd()
{
    const int fd = Link.PortFd.exchange(-1);
    if (fd < 0)
        return;
    ForgetSerialFailure(fd);
    if (!HandCloseToSerialThread(fd))
        InPhase(PhaseClose, [&] { return ::close(fd); });
}
}

bool OpenPort(const std::string& path, int baud, int dataBits, int parity, int stopBits)
{
    ServeLinkFailure();
    const int wasState = Link.LinkState.exchange(LinkNone);
    if (wasState == LinkOpen)
        ClosePort();

    const TCallResult opened =
        InPhase(PhaseOpen, [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); });
    const int fd = opened.result;
    Link.PortFd.store(fd);
    if (fd < 0)
        return FailOpen(path, TPortStep::Open, opened.error);
    // Exclusive use is a courtesy to other programs; the link works without it.
    InPhase(PhaseExclusive, [&] { return ::ioctl(fd, TIOCEXCL); });

    const TCallResult flushed = InPhase(PhaseFlush, [&] { return ::ioctl(fd, TCFLSH, TCIOFLUSH); });
    if (flushed.result != 0)
        return FailOpen(path, TPortStep::Flush, flushed.error);
    const int used = SupportedBaud(baud);
    if (!ConfigureLine(fd, path, used, dataBits, parity, stopBits))
        return false;
    // Everything is in place before the serial thread can see the link.
    MarkLinkOpen(path, used);
    return true;
}

void ClosePort()
{
    ServeLinkFailure();
    Link.LinkState.store(LinkNone);
    AwaitSerialPasses();
    ReleasePortFd();
    SetPortName(std::string());
    Link.PortBaud = 0;
}

void ServeLinkFailure()
{
    TSerialFailure failure;
    if (!TakeSerialFailure(failure) || !LinkIsOpen() || Link.PortFd.load() != failure.fd)
        return; // its link is gone already
    Link.LinkState.store(LinkNone);
    ReleasePortFd();
    const TPortStep step = failure.write ? TPortStep::Write : TPortStep::Read;
    PostReport(TPortFailure{step, PortNameForReport(), failure.error});
}

void ResetPort()
{
    Link.LinkState.store(LinkNone);
    ReleasePortFd();
    SetPortName(std::string());
    Link.PortBaud = 0;
    Link.LastPortName.clear();
    Link.LastPortBaud = 0;
}

bool QueryModemLines(int& bits)
{
    bits = 0;
    return LinkIsOpen() && ::ioctl(Link.PortFd.load(), TIOCMGET, &bits) == 0;
}

namespace {
// A request on the open port that failed is reported with its cause; the
// link stays open (the lines and the break are the user's to try again).
void ReportRequest(int result, TPortStep step)
{
    if (result != 0)
        PostReport(TPortFailure{step, PortNameForReport(), errno});
}
}

void SetModemLine(int mask, bool raise)
{
    if (!LinkIsOpen())
        return;
    int bits = mask;
    ReportRequest(::ioctl(Link.PortFd.load(), raise ? TIOCMBIS : TIOCMBIC, &bits), TPortStep::ModemLine);
}

void SendBreak()
{
    if (LinkIsOpen())
        ReportRequest(::ioctl(Link.PortFd.load(), TCSBRK, 0), TPortStep::Break);
}

std::string PortTtyName()
{
    const int fd = Link.PortFd.load();
    if (fd < 0)
        return {};
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) != 0)
        return {};
    return name;
}
