// Report texts, the mailbox and the report timer's two steps.
#include "serialtest.h"

#include "base/gccquirks.h"
#include "serial/log.h"

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {
using ReportTest = SerialLinkTest;

// Six spaces pad each side of every box line.
const std::string S6 = "      ";

// A report paired with the exact text it must render to.
struct TextCase {
    TReport report;
    std::string text;
};

// GCC 12 false positive on the table of cases, see base/gccquirks.h.
KESTRIX_GCC_TABLE_DESTRUCTOR_BEGIN
TEST_F(ReportTest, EveryKindHasItsText)
{
    // Box heading plus the leading padding of the step line that follows it.
    const std::string comms = "\r      Communications Error      \r\r      ";
    const std::string closed = "\r      Connection has been Closed      \r";
    const std::string control =
        "\r      Missing Decimal Digit(s) following  \"/\"  Character      \r\r"
        "      Enter  //  if a single  /  character is required,      \r"
        "      otherwise there must be at least ONE decimal      \r"
        "      digit after each  /  character.  Any digits beyond      \r"
        "      the 3rd are treated as plain text.      \r";
    // The cause line for a log failure comes from std::strerror(ENOSPC).
    const std::string noSpace = "      " + std::string(std::strerror(ENOSPC)) + "      \r";
    // An empty report renders as an empty string. Font sizes are printed as given, including the
    // negative -480.
    const TextCase cases[] = {
        {TReport{}, ""},
        {TPortFailure{TPortStep::Open, "/dev/ttyUSB0"}, comms + "Failed to open serial port:      \r      /dev/ttyUSB0      \r"},
        {TPortFailure{TPortStep::Flush, "/dev/ttyS0"}, comms + "Failed to flush serial port:      \r      /dev/ttyS0      \r"},
        {TPortFailure{TPortStep::Configure, "/dev/x"}, comms + "Failed to configure serial port:      \r      /dev/x      \r"},
        {TPortFailure{TPortStep::Read, "/dev/ttyACM1"},
         comms + "Error reading data from serial port:      \r      /dev/ttyACM1      \r" + closed},
        {TPortFailure{TPortStep::Write, "/dev/ttyACM1"},
         comms + "Error writing data to serial port:      \r      /dev/ttyACM1      \r" + closed},
        {TLogFailure{TLogStep::Append, "/home/u/log.txt"},
         "\r      Failed to Append to existing Log File:      \r      /home/u/log.txt      \r"},
        {TLogFailure{TLogStep::Create, ""}, "\r      Could not create new Log File:      \r      (filename not specified)      \r"},
        // A log failure with its cause: the reason on the line after the file.
        {TLogFailure{TLogStep::Create, "/full/log.txt", ENOSPC},
         "\r      Could not create new Log File:      \r      /full/log.txt      \r" + noSpace},
        {TLogFailure{TLogStep::Append, "/full/log.txt", ENOSPC},
         "\r      Failed to Append to existing Log File:      \r      /full/log.txt      \r" + noSpace},
        {TLogFailure{TLogStep::Write, "/full/log.txt", ENOSPC},
         "\r      Failed to write to Log File:      \r      /full/log.txt      \r" + noSpace},
        {TFontTooSmall{}, "\r      Selected font size is too small      \r"},
        {TFontTooLarge{800, 600, 640, -480},
         "\r      Selected font size is too large      \r\r      need: 800 x 600 pixels      \r"
         "      have: 640 x -480 pixels      \r"},
        {TLinkBusy{PhaseRead, true, false},
         "\r      Communications System (Serial Receive) is Busy      \r\r"
         "      Waiting on function:  Read Data      \r      Please wait 30 seconds, then try again      \r"},
        {TLinkBusy{PhaseWrite, false, true},
         "\r      Communications System (Serial Transmit) is Busy      \r\r"
         "      Waiting on function:  Write Data      \r      Please wait 30 seconds, then try again      \r"},
        {TLinkBusy{PhaseOpen, true, true},
         "\r      Communications System is Busy      \r\r"
         "      Waiting on function:  Open Device      \r      Please wait 30 seconds, then try again      \r"},
        {TLinkBusy{PhaseNone, false, false},
         "\r      Communications System is Busy      \r\r"
         "      Waiting on function:  other      \r      Please wait 30 seconds, then try again      \r"},
        {TControlStringError{}, control},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReportText(c.report), c.text);
    }
    // Catches any drift in the padding or wording of the fixed control text.
    EXPECT_EQ(control.size(), 294u);
}
KESTRIX_GCC_TABLE_DESTRUCTOR_END

TEST_F(ReportTest, BusyReportNamesEveryPhase)
{
    // Indexed by phase number. Both 0 and 8 read "other".
    const char* names[] = {"other", "Close Device", "Open Device", "IO Control", "Flush Tx Data",
                           "Set Attributes", "Read Data", "Write Data", "other"};
    for (int phase = 0; phase <= 8; ++phase) {
        const TReport r = TLinkBusy{TSerialPhase(phase), false, false};
        // The name must be followed by the six-space padding, so a name that is only a prefix of
        // the expected one fails.
        EXPECT_NE(ReportText(r).find(std::string("function:  ") + names[phase] + S6), std::string::npos) << phase;
        EXPECT_EQ(PhaseName(TSerialPhase(phase)), names[phase]);
    }
}

// Only the last report posted before a tick is shown; the earlier one is overwritten.
TEST_F(ReportTest, TheLastPostWinsAndATickShowsItOnceAndEmptiesTheMailbox)
{
    PostReport(TPortFailure{TPortStep::Open, "/dev/ttyUSB0"});
    PostReport(TLinkBusy{PhaseRead, true, false});
    ReportTimerTick();
    ASSERT_EQ(ShownMessages().size(), 1u);
    // Shown messages are recorded with a "W:" prefix before the box text.
    EXPECT_EQ(ShownMessages()[0], "W:" + ReportText(TLinkBusy{PhaseRead, true, false}));
    // The tick empties the mailbox.
    EXPECT_EQ(PeekReport(), TReport{});
    // A second tick with an empty mailbox shows nothing more.
    ReportTimerTick();
    EXPECT_EQ(ShownMessages().size(), 1u);
}

TEST_F(ReportTest, TakeReportCopiesAndClears)
{
    PostReport(TPortFailure{TPortStep::Read, "/dev/ttyUSB1", EIO});
    EXPECT_EQ(PeekReport(), TReport(TPortFailure{TPortStep::Read, "/dev/ttyUSB1", EIO}));
    EXPECT_EQ(TakeReport(), TReport(TPortFailure{TPortStep::Read, "/dev/ttyUSB1", EIO}));
    // The first TakeReport emptied the mailbox, so the second returns an empty report.
    EXPECT_EQ(TakeReport(), TReport{});
}

TEST_F(ReportTest, VanishedDeviceLinkClosesTheLinkAndSaysSo)
{
    StartSerialThread();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestPty pty;
    const std::string link = dir.filePath("ttyUSB0").toStdString();
    // Opens the port through a symlink so that removing the link makes the device appear vanished.
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
    OpenPort(link, 9600, 8, 0, 1);
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);

    // While the link still resolves, a tick neither closes the link nor shows anything.
    ReportTimerTick();
    EXPECT_EQ(Link.LinkState.load(), LinkOpen);
    EXPECT_TRUE(ShownMessages().empty());

    // Removes the symlink and posts a write failure for the next tick to find.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    PostReport(TPortFailure{TPortStep::Write, link});
    // That tick closes the link and clears its descriptor and port name.
    ReportTimerTick();
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
    EXPECT_EQ(Link.PortFd.load(), -1);
    EXPECT_EQ(Link.PortName, "");
    // The vanished-device box is shown first, then the posted write failure.
    ASSERT_EQ(ShownMessages().size(), 2u);
    EXPECT_EQ(ShownMessages()[0], "W:" + DeviceVanishedText(link));
    EXPECT_NE(ShownMessages()[1].find("Error writing data"), std::string::npos);
    EXPECT_EQ(DeviceVanishedText(link),
              "\r      Serial device symlink missing:      \r      " + link +
                  "      \r\r      If you are using a USB to serial bridge,      \r"
                  "      please check that the USB cable has not      \r      been unplugged.      \r");
}

TEST_F(ReportTest, DevicePresenceFollowsLinksAndRejectsFolders)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("node").toStdString();
    const std::string dangling = dir.filePath("dangling").toStdString();
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(::symlink("/nonexistent/ttyUSB9", dangling.c_str()), 0);
    // A regular file counts as present.
    EXPECT_TRUE(DevicePresent(file));
    // A dangling symlink does not count as present.
    EXPECT_FALSE(DevicePresent(dangling));
    // A directory is rejected.
    EXPECT_FALSE(DevicePresent(dir.path().toStdString()));
    EXPECT_FALSE(DevicePresent(""));
}

TEST_F(ReportTest, WithNoLinkAMissingPathIsNotChecked)
{
    // A port name with no open link behind it.
    Link.PortName = "/nonexistent/ttyUSB0";
    ReportTimerTick();
    // Without an open link the tick neither checks the path nor shows anything, and it keeps the
    // name.
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_EQ(Link.PortName, "/nonexistent/ttyUSB0");
    // Clears the name so later tests start with none.
    Link.PortName.clear();
}
}
