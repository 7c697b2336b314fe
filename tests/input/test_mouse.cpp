// Mouse reports and the wheel: the report of every mode for press and
// release, the conditions under which nothing is sent, the cell of an event.
#include "support/core.h"

#include "input/mouse.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "screen/screen.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(uint8_t(v));
    return s;
}

constexpr int Shift = 4;
constexpr int Alt = 8;
constexpr int Ctrl = 16;

// Connected, press and release reported, on cells of 10 x 20 pixels.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshCore();
        UseCellSize(10, 20);
        Link.LinkState = LinkOpen;
        Term().escape.MouseMode = 0x0010;
    }

    // Pixel of the centre of a cell on the panel.
    static int X(int col) { return (col - 1) * 10 + 5; }
    static int Y(int row) { return (row - 1) * 20 + 10; }
};

TEST(MouseModifiers, Sum)
{
    EXPECT_EQ(MouseModifierValue(false, false, false), 0);
    EXPECT_EQ(MouseModifierValue(true, false, false), 4);
    EXPECT_EQ(MouseModifierValue(false, true, false), 8);
    EXPECT_EQ(MouseModifierValue(false, false, true), 16);
    EXPECT_EQ(MouseModifierValue(true, true, true), 28);
}

struct ReportCase {
    int32_t mode;
    bool press;
    int modifiers;
    int col, row;
    std::string report;
};

const ReportCase ReportCases[] = {
    // Press only, default encoding: button byte fixed, modifiers ignored.
    {0x0001, true, Ctrl + Shift, 1, 1, "\x1b[M !!"},
    {0x0001, false, 0, 1, 1, ""},
    {0x0010, true, Ctrl + Shift, 1, 1, Bytes({0x1B, '[', 'M', 52, 33, 33})},
    {0x0010, true, 0, 80, 24, Bytes({0x1B, '[', 'M', 32, 112, 56})},
    {0x0010, false, 0, 1, 1, Bytes({0x1B, '[', 'M', 35, 33, 33})},
    {0x0010, false, Alt, 2, 3, Bytes({0x1B, '[', 'M', 43, 34, 35})},
    {0x0101, true, Ctrl + Alt + Shift, 12, 7, "\x1b[<0;12;7M"},
    {0x0101, false, 0, 12, 7, ""},
    {0x0110, true, Alt, 12, 7, "\x1b[<8;12;7M"},
    {0x0110, false, 0, 80, 24, "\x1b[<0;80;24m"},
    {0x0110, false, Ctrl, 1, 1, "\x1b[<16;1;1m"},
    {0x1001, true, Ctrl, 12, 7, "\x1b[32;12;7M"},
    {0x1001, false, 0, 12, 7, ""},
    {0x1010, true, Ctrl, 12, 7, "\x1b[48;12;7M"},
    {0x1010, false, 0, 12, 7, "\x1b[35;12;7M"},
    {0x1010, false, Shift, 80, 24, "\x1b[39;80;24M"},
    // Combinations without a row in the table send nothing.
    {0x0100, true, 0, 1, 1, ""},
    {0x1000, true, 0, 1, 1, ""},
    {0x0011, true, 0, 1, 1, ""},
    {0x1110, true, 0, 1, 1, ""},
};

TEST(MouseReports, Table)
{
    for (const ReportCase& c : ReportCases) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode << (c.press ? " press" : " release"));
        EXPECT_EQ(MouseReport(c.mode, c.press, c.col, c.row, c.modifiers), c.report);
    }
}

TEST_F(MouseTest, PressAndReleaseOnThePanelAreQueued)
{
    MousePress(Term(), TMouseSource::ScreenPanel, true, Ctrl + Shift, 0, 0);
    EXPECT_EQ(Transmitted(), Bytes({0x1B, '[', 'M', 52, 33, 33}));
    EXPECT_EQ(Term().mouse.MouseCol, 1);
    EXPECT_EQ(Term().mouse.MouseRow, 1);

    TakeTransmitted();
    Term().escape.MouseMode = 0x0110;
    MouseRelease(Term(), TMouseSource::ScreenPanel, true, 0, 799, 479);
    EXPECT_EQ(Transmitted(), "\x1b[<0;80;24m");
    EXPECT_EQ(Term().mouse.MouseCol, 80);
    EXPECT_EQ(Term().mouse.MouseRow, 24);
}

TEST_F(MouseTest, ReleaseIsNotSentInPressOnlyModes)
{
    for (int32_t mode : {0x0001, 0x0101, 0x1001}) {
        Term().escape.MouseMode = mode;
        MouseRelease(Term(), TMouseSource::ScreenPanel, true, Ctrl, X(5), Y(5));
        EXPECT_EQ(Transmitted(), "") << mode;
    }
}

// Each case changes one condition; none of them may send anything.
TEST_F(MouseTest, NothingIsSentUnlessEveryConditionHolds)
{
    struct Case {
        const char* what;
        TLinkState link;
        int32_t paste;
        int32_t mode;
        bool left;
        int x, y;
    };
    const Case cases[] = {
        {"disconnected", LinkNone, 0, 0x0010, true, X(5), Y(5)},
        {"pasting", LinkOpen, 3, 0x0010, true, X(5), Y(5)},
        {"reporting off", LinkOpen, 0, 0, true, X(5), Y(5)},
        {"encoding only", LinkOpen, 0, 0x0100, true, X(5), Y(5)},
        {"right button", LinkOpen, 0, 0x0010, false, X(5), Y(5)},
        {"right of the grid", LinkOpen, 0, 0x0010, true, 800, Y(5)},
        {"below the grid", LinkOpen, 0, 0x0010, true, X(5), 480},
        // A pixel just left of or above the panel is outside, not in cell 1.
        {"left of the grid", LinkOpen, 0, 0x0010, true, -1, Y(5)},
        {"above the grid", LinkOpen, 0, 0x0010, true, X(5), -19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link.LinkState = c.link;
        Term().paste.Pos = c.paste;
        Term().escape.MouseMode = c.mode;
        MousePress(Term(), TMouseSource::ScreenPanel, c.left, 0, c.x, c.y);
        MouseRelease(Term(), TMouseSource::ScreenPanel, c.left, 0, c.x, c.y);
        EXPECT_EQ(Transmitted(), "");
    }
}

TEST_F(MouseTest, CursorLabelReportsTheCursorCell)
{
    Term().escape.MouseMode = 0x0101;
    Term().screen.CursorCol = 81; // pending wrap: reported as the last column
    Term().screen.CursorRow = 5;
    MousePress(Term(), TMouseSource::CursorBlock, true, 0, 3, 4);
    EXPECT_EQ(Transmitted(), "\x1b[<0;80;5M");
    EXPECT_EQ(Term().mouse.MouseCol, 80);
    EXPECT_EQ(Term().mouse.MouseRow, 5);
}

// The window warns about an event from any widget but the panel and the
// cursor block, and passes it no further (the window's tests check that).
TEST_F(MouseTest, UnexpectedSenderIsReportedOnStandardOutput)
{
    testing::internal::CaptureStdout();
    WarnUnexpectedMouseSender(TMouseEvent::Move, "StatusTxAge");
    WarnUnexpectedMouseSender(TMouseEvent::Down, "TextPicture");
    WarnUnexpectedMouseSender(TMouseEvent::Up, "ScreenFrame");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: unexpected mouse move event from StatusTxAge\n"
              "WARNING: unexpected mouse down event from TextPicture\n"
              "WARNING: unexpected mouse up event from ScreenFrame\n");
}

TEST_F(MouseTest, MoveTracksTheCellAndSendsNothing)
{
    MouseMove(Term(), TMouseSource::ScreenPanel, 123, 456);
    EXPECT_EQ(Term().mouse.MouseCol, 13);
    EXPECT_EQ(Term().mouse.MouseRow, 23);
    MouseMove(Term(), TMouseSource::ScreenPanel, -10, -20);
    EXPECT_EQ(Term().mouse.MouseCol, 0);
    EXPECT_EQ(Term().mouse.MouseRow, 0);
    EXPECT_EQ(Transmitted(), "");
}

TEST(MouseWheelSequence, Table)
{
    EXPECT_EQ(WheelSequence(120, false), "\x1b[A");
    EXPECT_EQ(WheelSequence(-120, false), "\x1b[B");
    EXPECT_EQ(WheelSequence(1, true), "\x1b[D");
    EXPECT_EQ(WheelSequence(-2147483647 - 1, true), "\x1b[C");
    EXPECT_EQ(WheelSequence(0, false), "");
    EXPECT_EQ(WheelSequence(0, true), "");
}

TEST_F(MouseTest, WheelSendsArrowsWhateverTheMode)
{
    Term().escape.MouseMode = 0;
    EXPECT_TRUE(MouseWheel(Term(), 360, false, false));
    EXPECT_EQ(Transmitted(), "\x1b[A"); // one sequence per event, whatever the delta
    EXPECT_TRUE(MouseWheel(Term(), 0, false, false));
    EXPECT_EQ(Transmitted(), "\x1b[A");

    TakeTransmitted();
    Term().paste.Pos = 1;
    EXPECT_TRUE(MouseWheel(Term(), -120, false, false));
    Term().paste.Pos = 0;
    Link.LinkState = LinkNone;
    EXPECT_TRUE(MouseWheel(Term(), -120, false, false));
    EXPECT_EQ(Transmitted(), "");

    // While the selection view is shown the event is left to it.
    Link.LinkState = LinkOpen;
    EXPECT_FALSE(MouseWheel(Term(), -120, true, true));
    EXPECT_EQ(Transmitted(), "");
}

} // namespace
