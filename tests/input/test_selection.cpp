// The text of the selection view: a snapshot of the shadow text.
#include "support/core.h"

#include "input/selection.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The fixture writes raw bytes into the shadow text, so control bytes reach the snapshot
// unfiltered.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override { FreshCore(); }

    static void PutRow(int row, const std::string& s)
    {
        // Rows are 1-based and the copy stops at `ScreenCols`. The rest of the row keeps what was
        // there, which the tests read as blank.
        std::memcpy(Term().screen.ScreenText[row - 1], s.data(), std::min<size_t>(s.size(), ScreenCols));
    }
};

TEST_F(SelectionTest, RowsWithoutTrailingBlanksAndControlBytesAsBlanks)
{
    PutRow(1, "A");
    // `0x01` and `0x1F` become blanks, so the trailing one is trimmed and "a b" remains.
    PutRow(2, std::string("a\x01" "b\x1f", 4));
    // ENQ and TAB both become blanks and are then trimmed, leaving "x".
    PutRow(3, std::string("x\x05\x09", 3));
    PutRow(24, std::string(80, 'z'));
    const std::vector<std::string> lines = SelectionLines(Term().screen);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "A");
    EXPECT_EQ(lines[1], "a b");
    EXPECT_EQ(lines[2], "x");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[23], std::string(80, 'z'));
}

TEST_F(SelectionTest, TextHas24LinesAndNoFinalBreak)
{
    PutRow(1, "first   row");
    PutRow(24, "last");
    const std::string text = SelectionText(Term().screen);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
    // Blanks inside a line stay. The 24 rows are joined by 23 LFs, with no break after the last.
    EXPECT_EQ(text, "first   row" + std::string(23, '\n') + "last");
}

TEST_F(SelectionTest, BlankScreenIsOnlyLineBreaks)
{
    EXPECT_EQ(SelectionText(Term().screen), std::string(23, '\n'));
}

} // namespace
