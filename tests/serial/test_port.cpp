// Opening and closing the port, on pseudo-terminals.
#include "serialtest.h"
#include "unprivileged.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

namespace {
using PortTest = SerialLinkTest;

// Arguments for LineControlFlags and SupportedBaud, with the expected control flags and the speed
// that is really used.
struct LineCase {
    int baud, dataBits, parity, stopBits;
    unsigned cflag;
    int usedBaud;
};

TEST_F(PortTest, LineSettingsFollowTheTables)
{
    // Each expected value is or-ed from a speed part, fixed bits, and width, parity and stop
    // parts. Off-table, zero, below-table and negative speeds all yield the 38400 flags and a used
    // speed of 38400. Stop bits of 0 add no bit, just as 1 does.
    const LineCase cases[] = {
        {50, 8, 0, 1, 0x1 | 0x80 | 0x800 | 0x30, 50},
        {9600, 8, 0, 1, 0xD | 0x80 | 0x800 | 0x30, 9600},
        {38400, 7, 2, 1, 0xF | 0x80 | 0x800 | 0x20 | 0x100, 38400},
        {57600, 6, 1, 2, 0x1001 | 0x80 | 0x800 | 0x10 | 0x300 | 0x40, 57600},
        {460800, 5, 0, 1, 0x1004 | 0x80 | 0x800 | 0x0, 460800},
        {115200, 9, 3, 3, 0x1002 | 0x80 | 0x800 | 0x30, 115200}, // 9 bits -> CS8, parity 3 none
        {12345, 8, 0, 0, 0xF | 0x80 | 0x800 | 0x30, 38400},      // off-table speed
        {0, 8, 0, 1, 0xF | 0x80 | 0x800 | 0x30, 38400},
        {49, 8, 0, 1, 0xF | 0x80 | 0x800 | 0x30, 38400},
        {-9600, 8, -1, -2, 0xF | 0x80 | 0x800 | 0x30, 38400},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(LineControlFlags(c.baud, c.dataBits, c.parity, c.stopBits), c.cflag);
        EXPECT_EQ(SupportedBaud(c.baud), c.usedBaud);
    }
}

TEST_F(PortTest, OpenSetsTheRawRecordAndTheLinkFields)
{
    TestPty pty;
    ASSERT_TRUE(OpenPort(pty.path, 115200, 8, 0, 1));
    ASSERT_TRUE(LinkIsOpen());
    EXPECT_EQ(PeekReport(), TReport{});
    EXPECT_EQ(Link.PortName, pty.path);
    EXPECT_EQ(Link.PortBaud, 115200);
    EXPECT_EQ(Link.LastPortName, pty.path);
    EXPECT_EQ(Link.LastPortBaud, 115200);
    // Opening gives ConnectTime and LastRxTime the same value.
    EXPECT_EQ(Link.ConnectTime, Link.LastRxTime.load());
    EXPECT_EQ(Link.SerialPhase.load(), 0);

    const int fd = Link.PortFd.load();
    ASSERT_GE(fd, 0);
    // The port is left non-blocking.
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode: the input, output and local flags, the line discipline and every control character
    // are all zero.
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(t.c_line, 0);
    for (unsigned i = 0; i < NCCS; ++i)
        EXPECT_EQ(t.c_cc[i], 0) << "c_cc[" << i << "]";
    // The control flags hold only the speed, CREAD, CLOCAL and CS8, matching LineControlFlags for
    // 115200 with 8 data bits, no parity and 1 stop bit.
    EXPECT_EQ(t.c_cflag, unsigned(B115200 | CREAD | CLOCAL | CS8));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
}

TEST_F(PortTest, OffTableSpeedOpensAt38400)
{
    TestPty pty;
    OpenPort(pty.path, 12345, 8, 0, 1);
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);
    // 12345 is not in the speed table, so both the current speed and the remembered speed become
    // 38400, and the device itself is set to B38400.
    EXPECT_EQ(Link.PortBaud, 38400);
    EXPECT_EQ(Link.LastPortBaud, 38400);
    termios t{};
    ASSERT_EQ(tcgetattr(Link.PortFd.load(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
}

TEST_F(PortTest, MissingPathPostsOpenFailedWithThePathAsTyped)
{
    const std::string path = "/nonexistent/ttyUSB7";
    // A previous port is remembered first, so the check below can show that a failed open leaves
    // it in place.
    Link.LastPortName = "/dev/ttyACM0";
    Link.LastPortBaud = 9600;
    OpenPort(path, 9600, 8, 0, 1);
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
    EXPECT_EQ(Link.PortFd.load(), -1);
    EXPECT_EQ(Link.PortName, "");
    EXPECT_EQ(PeekReport(), TReport(TPortFailure{TPortStep::Open, path, ENOENT}));
    EXPECT_EQ(Link.LastPortName, "/dev/ttyACM0"); // a failure forgets nothing
}

TEST_F(PortTest, FileThatIsNoTerminalPostsFlushFailed)
{
    // A regular file opens and flushes nowhere: TCFLSH is refused first.
    char name[] = "/tmp/kestrix-notatty-XXXXXX";
    // mkstemp makes a unique regular file. Its descriptor is closed because only the path is
    // needed.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // open succeeds on a regular file. The later flush step fails with ENOTTY, and the link stays
    // closed.
    OpenPort(name, 9600, 8, 0, 1);
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
    EXPECT_EQ(Link.PortFd.load(), -1);
    // ENOTTY: the cause the box names
    EXPECT_EQ(PeekReport(), TReport(TPortFailure{TPortStep::Flush, name, ENOTTY}));
    ::unlink(name);
}

TEST_F(PortTest, OpeningBClosesAFirstAndAFailedBLeavesNoLink)
{
    StartSerialThread();
    TestPty a;
    TestPty b;
    OpenPort(a.path, 9600, 8, 0, 1);
    const int fdA = Link.PortFd.load();
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);
    // Opening b closes a first.
    OpenPort(b.path, 19200, 8, 0, 1);
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);
    EXPECT_EQ(Link.PortName, b.path);
    EXPECT_EQ(Link.PortBaud, 19200);
    // Nobody holds A's slave any more: its master reads EIO, not EAGAIN.
    char byte;
    // TestPty closed its own copy of a's slave, so once OpenPort dropped a, no slave was left and
    // a's master reads EIO.
    EXPECT_EQ(::read(a.master, &byte, 1), -1);
    EXPECT_EQ(errno, EIO);
    (void)fdA;

    // A failed open after a successful one leaves no link: b is closed and not restored.
    OpenPort("/nonexistent/ttyB", 9600, 8, 0, 1);
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
    EXPECT_EQ(Link.PortFd.load(), -1);
    EXPECT_EQ(Link.PortName, "");
    EXPECT_EQ(PeekReport(), TReport(TPortFailure{TPortStep::Open, "/nonexistent/ttyB", ENOENT}));
}

TEST_F(PortTest, CloseWithNothingOpenClearsTheNamesAndKeepsTheLastPort)
{
    StartSerialThread();
    Link.PortName = "/dev/ttyUSB3";
    Link.PortBaud = 9600;
    Link.LastPortName = "/dev/ttyUSB3";
    Link.LastPortBaud = 9600;
    // With no descriptor open, ClosePort still clears PortName and PortBaud. The Last fields stay,
    // so a keyboard toggle can reconnect later.
    ClosePort();
    EXPECT_EQ(Link.PortName, "");
    EXPECT_EQ(Link.PortBaud, 0);
    EXPECT_EQ(Link.PortFd.load(), -1);
    EXPECT_EQ(Link.LastPortName, "/dev/ttyUSB3");
    EXPECT_EQ(Link.LastPortBaud, 9600);
}

// Tries OpenPort in a child process without privileges (root may open an
// exclusively held terminal; nobody else may). The exit status says what
// the child saw.
int OpenInUnprivilegedChild(const std::string& path)
{
    return InUnprivilegedChild([&] {
        OpenPort(path, 9600, 8, 0, 1);
        const TReport r = PeekReport();
        const auto* failure = std::get_if<TPortFailure>(&r);
        // The child returns 0 only if an Open-step failure naming this path was posted and the
        // link stayed closed.
        const bool reported = failure && failure->step == TPortStep::Open && failure->port == path;
        return reported && Link.LinkState.load() == LinkNone && Link.PortFd.load() == -1 ? 0 : 1;
    });
}

TEST_F(PortTest, ExclusivelyHeldDeviceFailsToOpenElsewhere)
{
    TestPty pty;
    // Let the unprivileged child reach the device, so that only the
    // exclusive mode can stop it.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0666), 0);
    OpenPort(pty.path, 9600, 8, 0, 1);
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);
    // 0 means the child's open was refused while this process held the device.
    EXPECT_EQ(OpenInUnprivilegedChild(pty.path), 0);

    // Without the exclusive mode the same child opens the device: the
    // failure above came from TIOCEXCL and not from permissions.
    ASSERT_EQ(::ioctl(Link.PortFd.load(), TIOCNXCL), 0);
    // Once exclusive mode is cleared, the child's open succeeds, its checks fail, and it returns
    // 1.
    EXPECT_EQ(OpenInUnprivilegedChild(pty.path), 1);
}
}
