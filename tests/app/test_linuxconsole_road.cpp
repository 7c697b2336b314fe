// The Linux console mode on the whole receive road: autowrap, the repeat of
// the last character, the line-drawing set in the bytes the cells hold, and
// the device attributes answered through the reply path.
#include "base/gccquirks.h"
#include "support/core.h"

#include "app/receive.h"
#include "input/paste.h"
#include "serial/port.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LinuxConsoleRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshCore();
        Term().console.enabled = true;
        Link.LinkState = LinkOpen;
    }
    void TearDown() override { Link.LinkState = LinkNone; }

    static void Receive(const std::string& bytes)
    {
        for (char c : bytes)
            DispatchReceivedByte(Term(), uint8_t(c));
    }
    // Row r (1-based) of the bytes the cells hold, trailing blanks removed.
    static std::string CellRow(int r)
    {
        std::string row(reinterpret_cast<const char*>(Term().screen.CellBytes[r - 1]), ScreenCols);
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }
    static std::pair<int, int> Cursor() { return {Term().screen.CursorRow, Term().screen.CursorCol}; }
};

// GCC 12 false positive on the expected rows, see base/gccquirks.h.
KESTRIX_GCC_STRING_COPY_BEGIN
TEST_F(LinuxConsoleRoad, WithoutAutowrapTheLastColumnIsOverwritten)
{
    Receive("\x1b[?7l" + std::string(79, 'a') + "xyz");
    EXPECT_EQ(ScreenRowTrimmed(1), std::string(79, 'a') + "z");
    EXPECT_EQ(ScreenRowTrimmed(2), "");
    EXPECT_EQ(Cursor(), std::make_pair(1, 80));
    // Autowrap on again: the next character still lands in the last column
    // (nothing is pending), the one after it wraps.
    Receive("\x1b[?7hwv");
    EXPECT_EQ(ScreenRowTrimmed(1), std::string(79, 'a') + "w");
    EXPECT_EQ(ScreenRowTrimmed(2), "v");
    EXPECT_EQ(Cursor(), std::make_pair(2, 2));
}
KESTRIX_GCC_STRING_COPY_END

TEST_F(LinuxConsoleRoad, RepeatTable)
{
    const struct {
        const char* input;
        const char* row1;
        int col;
    } cases[] = {
        {"ab\x1b[3b", "abbbb", 6},
        {"ab\x1b[b", "abb", 4},
        {"ab\x1b[0b", "abb", 4},
        {"a\r\x1b[3b", "a", 1},  // the last byte was a control: nothing to repeat
        {"\x1b[3b", "", 1},      // nothing printed yet
        {"ab\x1b[3;9b", "abbbb", 6}, // only the first parameter counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        SetUp();
        Receive(c.input);
        EXPECT_EQ(ScreenRowTrimmed(1), c.row1);
        EXPECT_EQ(Term().screen.CursorCol, c.col);
    }
}

TEST_F(LinuxConsoleRoad, AHugeRepeatEndsWhereTheWholeCountWould)
{
    // From column 2, 2147483647 characters more end 2147483648 cells on: 48
    // cells into a last row, 26843545 rows further, the rows above all full.
    Receive("\x1b[2;1Hx\x1b[2147483647b");
    for (int r = 1; r < ScreenRows; ++r)
        ASSERT_EQ(ScreenRowTrimmed(r), std::string(80, 'x')) << r;
    EXPECT_EQ(ScreenRowTrimmed(24), std::string(48, 'x'));
    EXPECT_EQ(Cursor(), std::make_pair(24, 49));
    // Without autowrap every repeat lands in the last column.
    SetUp();
    Receive("\x1b[?7l\x1b[1;70Hy\x1b[2147483647bz");
    EXPECT_EQ(ScreenRowTrimmed(1), std::string(69, ' ') + std::string(10, 'y') + "z");
    EXPECT_EQ(ScreenRowTrimmed(2), "");
}

TEST_F(LinuxConsoleRoad, LineDrawingIsHeldInTheCellsAndMovesWithThem)
{
    Receive("\x1b(0lqk\x1b(B ok\r\n\x1b)0\x0ex\x0fx");
    EXPECT_EQ(CellRow(1), "\xda\xc4\xbf ok");
    EXPECT_EQ(CellRow(2), "\xb3x");
    EXPECT_EQ(ScreenRowTrimmed(1), "??? ok"); // the copy view keeps showing "?"
    // Inserting a line and a character moves them as the text.
    Receive("\x1b[H\x1b[L\x1b[2;1H\x1b[@");
    EXPECT_EQ(CellRow(1), "");
    EXPECT_EQ(CellRow(2), " \xda\xc4\xbf ok");
    EXPECT_EQ(CellRow(3), "\xb3x");
    Receive("\x1b[2J");
    EXPECT_EQ(CellRow(2), "");
}

TEST_F(LinuxConsoleRoad, DeviceAttributesGoThroughTheReplyPath)
{
    Receive("\x1b[c\x1b[>c");
    EXPECT_EQ(TakeTransmitted(), "\x1b[?62c\x1b[>1;10;0c");
    // As every answer: not while a paste runs, not without a link.
    StartPaste(Term().paste, "x");
    Receive("\x1b[c");
    CancelPaste(Term().paste);
    Link.LinkState = LinkNone;
    Receive("\x1b[c");
    EXPECT_EQ(TakeTransmitted(), "");
    // Without the mode the query is text, as always.
    Link.LinkState = LinkOpen;
    Term().console.enabled = false;
    Receive("\x1b[c");
    EXPECT_EQ(TakeTransmitted(), "");
    EXPECT_EQ(ScreenRowTrimmed(1), "[c");
}

} // namespace
