// Why the port failed: the cause line of the communications-error boxes,
// the errno each failure carries into the report (open, flush, read, write
// on pseudo-terminals), and the check of the speed a driver really set.
#include "serialtest.h"

#include "serial/linespeed.h"
#include "support/termios2.h"
#include "unprivileged.h"

#include <cstring>
#include <functional>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {
using PortFailureTest = SerialLinkTest;

// Six spaces pad each side of every line of a report box.
const std::string S6 = "      ";

// Builds one box line: six spaces, the text, six spaces, then a carriage return. For example,
// Framed("x") is "      x      \r".
std::string Framed(const std::string& text)
{
    return S6 + text + S6 + "\r";
}

const std::string Comms = "\r" + Framed("Communications Error") + "\r";
// Closing note that read and write failures add after the cause. Its own leading carriage return
// leaves a blank line above it.
const std::string Closed = "\r" + Framed("Connection has been Closed");
// One cause line shared by ENOENT, ENODEV and ENXIO.
const std::string NoDevice = "The device does not exist (unplugged?)";

// Pairs an errno with the cause line the box must show for it.
struct ReasonCase {
    int error;
    std::string reason;
};

// Every errno in the table is checked against every step, so a cause line depends only on the
// errno and never on the step.
TEST_F(PortFailureTest, EachErrnoClassHasItsReasonLine)
{
    // EACCES and EPERM share the group hint. Every errno outside the named classes, 4095 included,
    // falls back to std::strerror's text.
    const ReasonCase cases[] = {
        {EACCES, "Permission denied: add your user to the group dialout, then log in again"},
        {EPERM, "Permission denied: add your user to the group dialout, then log in again"},
        {EBUSY, "The port is in use by another program"},
        {ENOENT, NoDevice},
        {ENODEV, NoDevice},
        {ENXIO, NoDevice},
        // Any other cause in the system's own words.
        {EIO, std::strerror(EIO)},
        {ENOTTY, std::strerror(ENOTTY)},
        {EINVAL, std::strerror(EINVAL)},
        {4095, std::strerror(4095)},
    };
    // The port line sits between the step line and the cause line.
    const std::string port = Framed("/dev/ttyUSB0");
    for (const ReasonCase& c : cases) {
        // Tags any failure with the errno of the current case.
        SCOPED_TRACE(c.error);
        const std::string reason = Framed(c.reason);
        // Builds the report for one step while keeping this case's path and errno.
        const auto text = [&](TPortStep step) { return ReportText(TPortFailure{step, "/dev/ttyUSB0", c.error}); };
        // Open, flush and configure failures end at the cause line and carry no closing note.
        EXPECT_EQ(text(TPortStep::Open), Comms + Framed("Failed to open serial port:") + port + reason);
        EXPECT_EQ(text(TPortStep::Flush), Comms + Framed("Failed to flush serial port:") + port + reason);
        EXPECT_EQ(text(TPortStep::Configure), Comms + Framed("Failed to configure serial port:") + port + reason);
        // The cause belongs to the failed call; the closing note follows it.
        EXPECT_EQ(text(TPortStep::Read),
                  Comms + Framed("Error reading data from serial port:") + port + reason + Closed);
        // A write failure has the same layout as a read failure: step, port, cause, then the
        // closing note.
        EXPECT_EQ(text(TPortStep::Write),
                  Comms + Framed("Error writing data to serial port:") + port + reason + Closed);
        // A request on the open port leaves the link open: no closing note.
        EXPECT_EQ(text(TPortStep::ModemLine),
                  Comms + Framed("Failed to set the modem lines of serial port:") + port + reason);
        // A break failure, like a modem-line failure, ends at the cause line.
        EXPECT_EQ(text(TPortStep::Break), Comms + Framed("Failed to send a break on serial port:") + port + reason);
    }
    // The system's messages are its own, not one of the three above.
    EXPECT_STRNE(std::strerror(EIO), NoDevice.c_str());
}

// Byte-exact strings pin the padding and carriage returns that Framed and Comms produce.
TEST_F(PortFailureTest, TheReasonLineIsExactlyAsShown)
{
    EXPECT_EQ(ReportText(TPortFailure{TPortStep::Open, "/dev/ttyACM0", EBUSY}),
              "\r      Communications Error      \r\r      Failed to open serial port:      \r"
              "      /dev/ttyACM0      \r      The port is in use by another program      \r");
    EXPECT_EQ(ReportText(TPortFailure{TPortStep::Write, "/dev/ttyUSB1", ENXIO}),
              "\r      Communications Error      \r\r      Error writing data to serial port:      \r"
              "      /dev/ttyUSB1      \r      The device does not exist (unplugged?)      \r"
              "\r      Connection has been Closed      \r");
    // The driver set 76800 for a request of 74880, which is 1920 baud or about 2.6% off. The cause
    // line names both speeds.
    EXPECT_EQ(ReportText(TSpeedRefused{"/dev/ttyUSB0", 74880, 76800}),
              "\r      Communications Error      \r\r      Failed to configure serial port:      \r"
              "      /dev/ttyUSB0      \r      The port cannot run at 74880 baud (its driver set 76800)      \r");
    // No cause recorded: the box as it always was.
    EXPECT_EQ(ReportText(TPortFailure{TPortStep::Open, "/dev/ttyUSB0", 0}),
              "\r      Communications Error      \r\r      Failed to open serial port:      \r"
              "      /dev/ttyUSB0      \r");
}

TEST_F(PortFailureTest, AMissingPathCarriesItsCause)
{
    // One path lies under a missing directory and one is an absent name in /dev. Both must report
    // ENOENT.
    for (const char* path : {"/nonexistent/ttyUSB7", "/dev/ttyKestrixNone"}) {
        SCOPED_TRACE(path);
        // The return value of OpenPort is ignored; the link state and the report are checked
        // instead.
        OpenPort(path, 921600, 8, 0, 1);
        EXPECT_EQ(Link.LinkState.load(), 0);
        // PeekReport reads the mailbox without emptying it.
        const TReport r = PeekReport();
        EXPECT_EQ(r, TReport(TPortFailure{TPortStep::Open, path, ENOENT}));
        // The box must contain the framed no-device cause line.
        EXPECT_NE(ReportText(r).find(Framed(NoDevice)), std::string::npos);
    }
}

// The errno the open-failure report carries when a child without
// privileges opens path; 200 for any other outcome.
int OpenFailureInUnprivilegedChild(const std::string& path)
{
    // Runs the open inside InUnprivilegedChild, and the lambda's value becomes the result.
    return InUnprivilegedChild([&] {
        OpenPort(path, 9600, 8, 0, 1);
        const TReport r = PeekReport();
        const auto* f = std::get_if<TPortFailure>(&r);
        // Only an Open failure for this same path, with the link left closed, counts as the
        // expected failure.
        const bool failed = f && f->step == TPortStep::Open && f->port == path && Link.LinkState.load() == 0;
        // Any errno outside 1 to 199 is folded into 200, so a stray value cannot match the errno a
        // caller expects.
        return failed && f->error > 0 && f->error < 200 ? f->error : 200;
    });
}

TEST_F(PortFailureTest, APortHeldExclusivelyIsInUse)
{
    TestPty pty;
    // Makes the node readable and writable by everyone, so the only thing that can stop the child
    // is that the port is already held.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0666), 0);
    // The parent keeps this port open while the child tries to open it.
    ASSERT_TRUE(OpenPort(pty.path, 9600, 8, 0, 1));
    EXPECT_EQ(OpenFailureInUnprivilegedChild(pty.path), EBUSY);
}

TEST_F(PortFailureTest, APortWithoutPermissionNamesTheGroup)
{
    // Only root can hand the node to root and lock other users out of it.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to take the permission away from another user";
    TestPty pty;
    // Owned by root with mode 0600, the node cannot be opened by the unprivileged child, so the
    // open fails with EACCES.
    ASSERT_EQ(::chown(pty.path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(pty.path.c_str(), 0600), 0);
    EXPECT_EQ(OpenFailureInUnprivilegedChild(pty.path), EACCES);
}

TEST_F(PortFailureTest, AnUnpluggedDeviceFailsTheWriteWithItsCause)
{
    TestPty pty;
    ASSERT_TRUE(OpenPort(pty.path, 460800, 8, 0, 1));
    // Queues bytes so the next pass attempts a write.
    ASSERT_TRUE(TxEnqueue(std::string_view("lost")));
    // After Unplug, that write fails with EIO.
    pty.Unplug();
    SerialPass();
    // The serial thread only records the failure; ServeLinkFailure is what closes the link.
    ServeLinkFailure();
    EXPECT_FALSE(LinkIsOpen());
    const TReport r = PeekReport();
    EXPECT_EQ(r, TReport(TPortFailure{TPortStep::Write, pty.path, EIO}));
    EXPECT_EQ(ReportText(r), Comms + Framed("Error writing data to serial port:") + Framed(pty.path) +
                                 Framed(std::strerror(EIO)) + Closed);
    // Empties the transmit ring of the unsent bytes so they do not carry into later tests.
    Link.TxWrite.store(Link.TxRead.load());
}

// Set before each case; FailingCall hands this value to whichever hook it replaces.
int InjectedErrno = 0;
// Matches the read and write hook signature. It sets errno and returns -1 so the pass sees a
// failed call.
ssize_t FailingCall(int, void*, size_t)
{
    errno = InjectedErrno;
    return -1;
}

TEST_F(PortFailureTest, TheSerialThreadCarriesTheErrnoOfAFailedCall)
{
    // Which hook fails, the errno it reports, and the step the report must name.
    struct ThreadCase {
        bool write;
        int error;
        TPortStep step;
    };
    // The errno must reach the report unchanged, including classes such as EACCES on a read or
    // EBUSY on a write.
    const ThreadCase cases[] = {
        {false, ENXIO, TPortStep::Read},  {false, EIO, TPortStep::Read},   {false, EACCES, TPortStep::Read},
        {true, ENODEV, TPortStep::Write}, {true, EBUSY, TPortStep::Write}, {true, EPIPE, TPortStep::Write},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.error);
        TestPty pty;
        ASSERT_TRUE(OpenPort(pty.path, 115200, 8, 0, 1));
        InjectedErrno = c.error;
        (c.write ? SerialWriteCall : SerialReadCall) = FailingCall;
        // Queues one byte so the pass reaches the write call in every case.
        ASSERT_TRUE(TxEnqueue(std::string_view("x")));
        SerialPass();
        // Restores the real calls before the failure is served, so closing the link and later
        // cases use real I/O.
        SerialReadCall = RealRead;
        SerialWriteCall = RealWrite;
        ServeLinkFailure();
        EXPECT_FALSE(LinkIsOpen());
        // TakeReport also empties the mailbox, so the next case starts with no report.
        EXPECT_EQ(TakeReport(), TReport(TPortFailure{c.step, pty.path, c.error}));
        // Drops the unsent byte so the next case begins with an empty transmit ring.
        Link.TxWrite.store(Link.TxRead.load());
        // Closes the port before the pseudo-terminal goes out of scope.
        ClosePort();
    }
}

// The requested speed, the speed the driver reports, and whether that speed is within tolerance.
struct ToleranceCase {
    int wanted, actual;
    bool kept;
};

// The tolerance is 2% of the requested speed. For 250000 that is 5000, so 255000 and 245000 are
// kept while 255001 and 244999 are not. For 74880 it is 1497.6, so 73383 is kept and 73381 is not.
// For 50 it is 1, so 51 is kept and 52 is not. A reported speed of 0 is always refused.
TEST_F(PortFailureTest, ASpeedIsKeptWithinTwoPercent)
{
    const ToleranceCase cases[] = {
        {74880, 74880, true},      {74880, 76800, false},     {74880, 73381, false},  {74880, 73383, true},
        {250000, 255000, true},    {250000, 255001, false},   {250000, 245000, true}, {250000, 244999, false},
        {4000000, 4000000, true},  {4000000, 3000000, false}, {921600, 0, false},     {921600, 923077, true},
        {3000000, 2000000, false}, {50, 51, true},            {50, 52, false},
    };
    for (const ToleranceCase& c : cases) {
        // Labels each failure with the requested and reported speeds.
        SCOPED_TRACE(std::to_string(c.wanted) + " -> " + std::to_string(c.actual));
        EXPECT_EQ(SpeedWithinTolerance(c.wanted, c.actual), c.kept);
    }
}

// A driver that rounds: it reports DriverSpeed whatever was set, or fails
// with DriverErrno.
int DriverSpeed = 0;
// Zero means the speed readback succeeds; any other value makes it fail with that errno.
int DriverErrno = 0;
// Replaces ReadLineSpeedCall. It ignores the descriptor and overwrites baud with DriverSpeed,
// whatever speed was actually set.
int RoundingDriver(int, int& baud)
{
    // Reports a failed readback the way a system call would: errno set and -1 returned.
    if (DriverErrno != 0) {
        errno = DriverErrno;
        return -1;
    }
    baud = DriverSpeed;
    return 0;
}

class RoundingDriverTest : public SerialLinkTest {
protected:
    void SetUp() override
    {
        SerialLinkTest::SetUp();
        StartSerialThread();
        // DriverErrno is reset for each test; DriverSpeed is set by each test that needs it.
        DriverErrno = 0;
        // This hook stays installed until TearDown puts ReadLineSpeed back.
        ReadLineSpeedCall = RoundingDriver;
        // Earlier remembered values that a refused open must leave untouched.
        Link.LastPortName = "/dev/ttyUSB9";
        Link.LastPortBaud = 115200;
    }
    void TearDown() override
    {
        ReadLineSpeedCall = ReadLineSpeed;
        SerialLinkTest::TearDown();
    }
    // The port is closed again, nothing of the failed attempt remembered.
    void ExpectRefused(const TestPty& pty)
    {
        EXPECT_EQ(Link.LinkState.load(), 0);
        // No descriptor is kept for the refused port.
        EXPECT_EQ(Link.PortFd.load(), -1);
        EXPECT_EQ(Link.PortName, "");
        EXPECT_EQ(Link.LastPortName, "/dev/ttyUSB9");
        EXPECT_EQ(Link.LastPortBaud, 115200);
        // Nobody holds the slave any more: its master reads EIO.
        char byte;
        // Once the slave end has been closed, a read on the master fails with EIO.
        EXPECT_EQ(::read(pty.master, &byte, 1), -1);
        EXPECT_EQ(errno, EIO);
    }
};

TEST_F(RoundingDriverTest, ASpeedRoundedBeyondTwoPercentIsAConfigureFailure)
{
    // Every reported speed in this table is more than 2% away from the requested one.
    const ToleranceCase cases[] = {{74880, 76800, false}, {250000, 230400, false}, {4000000, 3000000, false},
                                   {460800, 38400, false}};
    for (const ToleranceCase& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Skips custom speeds where termios2 is missing, because such a speed cannot even be set
        // before it is read back.
        if (SpeedConstant(c.wanted) == CustomSpeedConstant() && !Termios2Available())
            continue; // a custom speed cannot even be set here
        TestPty pty;
        // The driver will report this speed whatever the open sets.
        DriverSpeed = c.actual;
        EXPECT_FALSE(OpenPort(pty.path, c.wanted, 8, 0, 1));
        ExpectRefused(pty);
        const TReport r = TakeReport();
        // The report carries both the requested and the reported speed.
        EXPECT_EQ(r, TReport(TSpeedRefused{pty.path, c.wanted, c.actual}));
        EXPECT_EQ(ReportText(r), Comms + Framed("Failed to configure serial port:") + Framed(pty.path) +
                                     Framed("The port cannot run at " + std::to_string(c.wanted) +
                                            " baud (its driver set " + std::to_string(c.actual) + ")"));
    }
}

TEST_F(RoundingDriverTest, ASpeedRoundedWithinTwoPercentOpensAtTheSpeedAskedFor)
{
    if (!Termios2Available())
        GTEST_SKIP() << "no termios2 here to set a custom speed";
    TestPty pty;
    // 250000 / 50 is 5000, so the driver reports 255000, exactly 2% high: the edge that
    // ASpeedIsKeptWithinTwoPercent keeps.
    DriverSpeed = 250000 + 250000 / 50;
    ASSERT_TRUE(OpenPort(pty.path, 250000, 8, 0, 1));
    // The link records the speed that was asked for, not the driver's 255000.
    EXPECT_EQ(Link.PortBaud, 250000);
    EXPECT_EQ(Link.LastPortBaud, 250000);
    // A kept speed posts no report.
    EXPECT_EQ(PeekReport(), TReport{});
}

TEST_F(RoundingDriverTest, ASpeedThatCannotBeReadBackIsAConfigureFailure)
{
    TestPty pty;
    // The speed readback itself fails.
    DriverErrno = ENOTTY;
    EXPECT_FALSE(OpenPort(pty.path, 921600, 8, 0, 1));
    ExpectRefused(pty);
    // A failed readback is reported as a Configure failure that carries the readback's errno.
    EXPECT_EQ(PeekReport(), TReport(TPortFailure{TPortStep::Configure, pty.path, ENOTTY}));
}

TEST_F(RoundingDriverTest, WithoutTermios2AStandardSpeedIsReadFromTheStandardRecord)
{
    // qemu-user answers ENOSYS to termios2: a custom speed cannot be
    // confirmed and is refused with that cause, a speed with a constant opens.
    DriverErrno = ENOSYS;
    {
        TestPty pty;
        // 250000 has no standard constant, so with readback failing the open is refused.
        EXPECT_FALSE(OpenPort(pty.path, 250000, 8, 0, 1));
        ExpectRefused(pty);
        EXPECT_EQ(TakeReport(), TReport(TPortFailure{TPortStep::Configure, pty.path, ENOSYS}));
    }
    TestPty pty;
    // 115200 opens even though the hook still fails with ENOSYS.
    ASSERT_TRUE(OpenPort(pty.path, 115200, 8, 0, 1));
    EXPECT_EQ(Link.PortBaud, 115200);
    EXPECT_EQ(PeekReport(), TReport{});
}

// A failed modem-line or break request is reported, but the link stays open.
TEST_F(PortFailureTest, AFailedModemLineOrBreakRequestIsReportedAndKeepsTheLink)
{
    // A pseudo-terminal has no modem lines; a port whose descriptor leads to
    // a plain file refuses both requests.
    struct RequestCase {
        const char* name;
        // When true, the port's descriptor is swapped for a temporary regular file before the
        // request.
        bool plainFile;
        // The request that is expected to fail.
        std::function<void()> request;
        // The step the resulting report must name.
        TPortStep step;
    };
    const RequestCase cases[] = {
        {"DTR on a pseudo-terminal", false, [] { SetModemLine(TIOCM_DTR, true); }, TPortStep::ModemLine},
        {"RTS on a plain file", true, [] { SetModemLine(TIOCM_RTS, false); }, TPortStep::ModemLine},
        {"break on a plain file", true, [] { SendBreak(); }, TPortStep::Break},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPty pty;
        ASSERT_TRUE(OpenPort(pty.path, 9600, 8, 0, 1));
        if (c.plainFile) {
            // mkstemp replaces the XXXXXX in place, so the array must be writable.
            char name[] = "/tmp/kestrix-plain-XXXXXX";
            const int plain = mkstemp(name);
            ASSERT_GE(plain, 0);
            // dup2 puts the temporary file under the port's descriptor number, so later requests
            // go to a regular file while the link state stays the same.
            ASSERT_EQ(::dup2(plain, Link.PortFd.load()), Link.PortFd.load());
            ::close(plain);
            ::unlink(name);
        }
        // Clears anything the open posted, so the next report can only come from the request.
        TakeReport();
        c.request();
        // Each refused request is reported with ENOTTY.
        EXPECT_EQ(TakeReport(), TReport(TPortFailure{c.step, pty.path, ENOTTY}));
        EXPECT_TRUE(LinkIsOpen());
        // Closes the link before the next case opens a new one.
        ClosePort();
    }
    // A request that works posts nothing.
    TestPty pty;
    ASSERT_TRUE(OpenPort(pty.path, 9600, 8, 0, 1));
    // A break on a real pseudo-terminal succeeds.
    SendBreak();
    EXPECT_EQ(PeekReport(), TReport{});
}
}
