// Report texts, the mailbox and the report timer's two steps.
#include "serialtest.h"

#include "base/gccquirks.h"
#include "serial/log.h"

#include <QTemporaryDir>

namespace {
using ReportTest = SerialLinkTest;

const std::string S6 = "      ";

struct TextCase {
    TReport report;
    std::string logFile;
    std::string text;
};

// GCC 12 false positive on the table of cases, see base/gccquirks.h.
KESTRIX_GCC_TABLE_DESTRUCTOR_BEGIN
TEST_F(ReportTest, EveryCodeHasItsText)
{
    const std::string comms = "\r      Communications Error      \r\r      ";
    const std::string closed = "\r      Connection has been Closed      \r";
    const std::string control =
        "\r      Missing Decimal Digit(s) following  \"/\"  Character      \r\r"
        "      Enter  //  if a single  /  character is required,      \r"
        "      otherwise there must be at least ONE decimal      \r"
        "      digit after each  /  character.  Any digits beyond      \r"
        "      the 3rd are treated as plain text.      \r";
    const TextCase cases[] = {
        {{1, "/dev/ttyUSB0", {}}, "", comms + "Failed to open serial port:      \r      /dev/ttyUSB0      \r"},
        {{2, "/dev/ttyS0", {}}, "", comms + "Failed to flush serial port:      \r      /dev/ttyS0      \r"},
        {{3, "/dev/x", {}}, "", comms + "Failed to configure serial port:      \r      /dev/x      \r"},
        {{4, "/dev/ttyACM1", {}}, "",
         comms + "Error reading data from serial port:      \r      /dev/ttyACM1      \r" + closed},
        {{5, "/dev/ttyACM1", {}}, "",
         comms + "Error writing data to serial port:      \r      /dev/ttyACM1      \r" + closed},
        {{6, "", {}}, "/home/u/log.txt", "\r      Failed to Append to existing Log File:      \r      /home/u/log.txt      \r"},
        {{7, "", {}}, "", "\r      Could not create new Log File:      \r      (filename not specified)      \r"},
        {{8, "", {}}, "", "\r      Selected font size is too small      \r"},
        {{9, "", {800, 600, 640, -480}}, "",
         "\r      Selected font size is too large      \r\r      need: 800 x 600 pixels      \r"
         "      have: 640 x -480 pixels      \r"},
        {{10, "", {6, 1, 0, 0}}, "",
         "\r      Communications System (Serial Receive) is Busy      \r\r"
         "      Waiting on function:  Read Data      \r      Please wait 30 seconds, then try again      \r"},
        {{10, "", {7, 0, 1, 0}}, "",
         "\r      Communications System (Serial Transmit) is Busy      \r\r"
         "      Waiting on function:  Write Data      \r      Please wait 30 seconds, then try again      \r"},
        {{10, "", {2, 1, 1, 0}}, "",
         "\r      Communications System is Busy      \r\r"
         "      Waiting on function:  Open Device      \r      Please wait 30 seconds, then try again      \r"},
        {{10, "", {0, 0, 0, 0}}, "",
         "\r      Communications System is Busy      \r\r"
         "      Waiting on function:  other      \r      Please wait 30 seconds, then try again      \r"},
        {{11, "", {}}, "", control},
        {{12, "", {1, 2, 3, 4}}, "",
         "\r      An unknown error (12) has occured      \r      data : 1, 2, 3, 4      \r"},
        {{-3, "", {-1, 0, 0, 2147483647}}, "",
         "\r      An unknown error (-3) has occured      \r      data : -1, 0, 0, 2147483647      \r"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.report.code);
        LogFileName = c.logFile;
        EXPECT_EQ(ReportText(c.report), c.text);
    }
    EXPECT_EQ(control.size(), 294u);
    LogFileName.clear();
}
KESTRIX_GCC_TABLE_DESTRUCTOR_END

TEST_F(ReportTest, BusyReportNamesEveryPhase)
{
    const char* names[] = {"other", "Close Device", "Open Device", "IO Control", "Flush Tx Data",
                           "Set Attributes", "Read Data", "Write Data", "other"};
    for (int phase = 0; phase <= 8; ++phase) {
        TReport r{10, "", {phase, 0, 0, 0}};
        EXPECT_NE(ReportText(r).find(std::string("function:  ") + names[phase] + S6), std::string::npos) << phase;
    }
}

TEST_F(ReportTest, TheLastPostWinsAndATickShowsItOnceAndEmptiesTheMailbox)
{
    PostReport(ReportOpenFailed, "/dev/ttyUSB0");
    PostReport(ReportLinkBusy, "", 6, 1, 0);
    ReportTimerTick();
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0], "W:" + ReportText(TReport{10, "", {6, 1, 0, 0}}));
    EXPECT_EQ(PeekReport(), TReport{});
    ReportTimerTick();
    EXPECT_EQ(ShownMessages().size(), 1u);
}

TEST_F(ReportTest, TakeReportCopiesAndClears)
{
    PostReport(ReportReadFailed, "/dev/ttyUSB1", 1, 2, 3, 4);
    EXPECT_EQ(TakeReport(), (TReport{ReportReadFailed, "/dev/ttyUSB1", {1, 2, 3, 4}}));
    EXPECT_EQ(TakeReport(), TReport{});
}

TEST_F(ReportTest, VanishedDeviceLinkClosesTheLinkAndSaysSo)
{
    StartSerialThread();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestPty pty;
    const std::string link = dir.filePath("ttyUSB0").toStdString();
    ASSERT_EQ(::symlink(pty.path.c_str(), link.c_str()), 0);
    OpenPort(link, 9600, 8, 0, 1);
    ASSERT_EQ(LinkState.load(), LinkOpen);

    ReportTimerTick();
    EXPECT_EQ(LinkState.load(), LinkOpen);
    EXPECT_TRUE(ShownMessages().empty());

    ASSERT_EQ(::unlink(link.c_str()), 0);
    PostReport(ReportWriteFailed, link);
    ReportTimerTick();
    EXPECT_EQ(LinkState.load(), LinkNone);
    EXPECT_EQ(PortFd.load(), -1);
    EXPECT_EQ(PortName, "");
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
    EXPECT_TRUE(DevicePresent(file));
    EXPECT_FALSE(DevicePresent(dangling));
    EXPECT_FALSE(DevicePresent(dir.path().toStdString()));
    EXPECT_FALSE(DevicePresent(""));
}

TEST_F(ReportTest, WithNoLinkAMissingPathIsNotChecked)
{
    PortName = "/nonexistent/ttyUSB0";
    ReportTimerTick();
    EXPECT_TRUE(ShownMessages().empty());
    EXPECT_EQ(PortName, "/nonexistent/ttyUSB0");
    PortName.clear();
}
}
