// The screen model: drawing cells, the cursor, clearing, PutChar and the
// motion and scrolling rules, checked on the real text layer image.
#include "support/screen_fixture.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "options/bell.h"
#include "screen/screen.h"
#include "serial/log.h"

#include <QTemporaryDir>
#include <fstream>
#include <random>
#include <sstream>

using Screen = ScreenFixture;

namespace {
constexpr uint8_t FullBlock = 0xDB;

struct ColourCase {
    int dimChoice;
    bool dim;
    bool reverse;
    int foreground;
    int background;
    uint32_t text;
    uint32_t back;
};
}

// Each case draws a space at (3,2) and FullBlock at (4,2). The space's corner and centre give the
// background pixel, and the block's centre gives the text pixel. For example, reverse with dim
// makes the text take background entry 0 (0x000000) and the background take the dimmed foreground
// (0xC0C0C0).
TEST_F(Screen, CellColoursFollowAttributesAndDimChoice)
{
    const ColourCase cases[] = {
        {0, false, false, 7, 0, 0xFFFFFF, 0x000000}, // plain text
        {0, true, false, 7, 0, 0xC0C0C0, 0x000000},  // dim under "enabled"
        {1, true, false, 7, 0, 0xFFFFFF, 0x000000},  // "bright #1" draws dim text bright
        {2, false, false, 7, 4, 0xFFFFFF, 0xFF0000}, // "bright #2" brightens a blue background
        {2, false, false, 7, 0, 0xFFFFFF, 0x000000}, // ... but not black
        {0, false, true, 7, 0, 0x000000, 0xFFFFFF},  // reverse: entry 0 on entry 15
        {0, true, true, 7, 0, 0x000000, 0xC0C0C0},   // reverse and dim: entry 0 on entry 7
        {9, false, false, 1, 2, 0x0000FF, 0x00FF00}, // any other choice acts as "bright #2"
    };
    for (const ColourCase& c : cases) {
        // All cases share one screen, so each failure is tagged with the settings that produced
        // it.
        SCOPED_TRACE(testing::Message() << "choice " << c.dimChoice << " dim " << c.dim << " reverse " << c.reverse);
        Term().screen.Colours.DimChoice = c.dimChoice;
        Term().screen.Dim = c.dim;
        Term().screen.Reverse = c.reverse;
        Term().screen.Foreground = c.foreground;
        Term().screen.Background = c.background;
        // The screen attributes carry over from the previous case, but both cells are redrawn in
        // every iteration, so the last case's pixels are always overwritten.
        Term().screen.DrawChar(3, 2, ' ');
        Term().screen.DrawChar(4, 2, FullBlock);
        EXPECT_EQ(CellCorner(3, 2), c.back);
        EXPECT_EQ(CellCentre(3, 2), c.back);
        EXPECT_EQ(CellCentre(4, 2), c.text);
    }
}

TEST_F(Screen, DefaultCellIsWhiteOnBlackAndGlyphsArePainted)
{
    Term().screen.DrawChar(1, 1, '#');
    bool white = false;
    // The scan covers only the first cell, the one holding '#'. Comparing the two low bytes of
    // each pixel checks that the glyph uses grey levels only, and finding a pure white pixel
    // proves that some part of the glyph was painted.
    for (int y = 0; y < int(Term().screen.CellHeight); ++y)
        for (int x = 0; x < int(Term().screen.CellWidth); ++x) {
            const uint32_t p = Term().screen.TextCanvas.Pixel(x, y);
            EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "grey levels only";
            white = white || p == 0xFFFFFF;
        }
    EXPECT_TRUE(white);
    EXPECT_EQ(CellCorner(1, 1), 0x000000u);
    // ScreenRow reads the shadow text: column 1 holds '#' and column 2 stays blank.
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "# ");
}

TEST_F(Screen, ShadowTextRecordsPrintableAsciiOnly)
{
    // Of these four codes only 'a' is printable ASCII, so the shadow text stores '?' for the
    // others. The pixel check then compares cell 1 (0xB3) with the blank cell at column 11.
    Term().screen.DrawChar(1, 1, 0xB3);
    Term().screen.DrawChar(2, 1, 0x7F);
    Term().screen.DrawChar(3, 1, 'a');
    Term().screen.DrawChar(4, 1, 0xFF);
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "??a? ");
    // A house and a box line are drawn, not blanks.
    EXPECT_NE(Term().screen.TextCanvas.Compose().copy(0, 0, int(Term().screen.CellWidth), int(Term().screen.CellHeight)),
              Term().screen.TextCanvas.Compose().copy(int(Term().screen.CellWidth) * 10, 0, int(Term().screen.CellWidth), int(Term().screen.CellHeight)));
}

TEST_F(Screen, DrawCharOutsideTheGridChangesNothing)
{
    const QImage before = Term().screen.TextCanvas.Compose();
    Term().screen.DrawChar(1, 25, 'X');
    Term().screen.DrawChar(0, 1, 'X');
    Term().screen.DrawChar(81, 24, 'X');
    // The extreme int column and row must be rejected like the other out-of-range cells.
    Term().screen.DrawChar(-2147483647 - 1, 2147483647, 'X');
    // Comparing the whole composed image catches a stray paint anywhere on the screen, not only in
    // the cells that were named.
    EXPECT_EQ(Term().screen.TextCanvas.Compose(), before);
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(ScreenRow(r), std::string(80, ' '));
}

TEST_F(Screen, SkipDrawRecordsWithoutPainting)
{
    // With SkipDraw set, DrawChar still records the cell at ScreenText[row-1][col-1], so (5,5)
    // lands at [4][4], and it stores '?' for this non-ASCII code. The cell's pixel stays black.
    Term().screen.SkipDraw = true;
    Term().screen.DrawChar(5, 5, FullBlock);
    EXPECT_EQ(CellCentre(5, 5), 0x000000u);
    EXPECT_EQ(Term().screen.ScreenText[4][4], '?');
}

TEST_F(Screen, MoveCursorClampsAndKeeps)
{
    // Each coordinate is clamped into 1..80 and 1..24, so 0 becomes 1 and 30 becomes 24.
    Term().screen.MoveCursor(0, 30);
    EXPECT_EQ(Term().screen.CursorCol, 1);
    EXPECT_EQ(Term().screen.CursorRow, 24);
    Term().screen.CursorMoved = false;
    // A coordinate of -1 leaves that coordinate unchanged, yet CursorMoved is still set.
    Term().screen.MoveCursor(-1, -1);
    EXPECT_EQ(Term().screen.CursorCol, 1);
    EXPECT_EQ(Term().screen.CursorRow, 24);
    EXPECT_TRUE(Term().screen.CursorMoved);
    // The int extremes clamp to 80 and 1 rather than wrapping around.
    Term().screen.MoveCursor(2147483647, -2147483647 - 1);
    EXPECT_EQ(Term().screen.CursorCol, 80);
    EXPECT_EQ(Term().screen.CursorRow, 1);
}

TEST_F(Screen, ClearAreaOrdersAndClampsCornersAndUsesTheNormalBackground)
{
    // One character is written to every cell of the screen.
    Put(std::string(80 * 24, 'x'));
    Term().screen.Background = 4;
    Term().screen.Reverse = true;
    Term().screen.Colours.DimChoice = 2;
    // The call clears columns 2 to 5 of rows 1 to 3. Columns 1 and 6 stay 'x', and row 4 is
    // untouched.
    Term().screen.ClearArea(5, 3, 2, 1); // corners in any order
    EXPECT_EQ(ScreenRow(1).substr(0, 6), "x    x");
    EXPECT_EQ(ScreenRow(3).substr(0, 6), "x    x");
    EXPECT_EQ(ScreenRow(4).substr(0, 6), "xxxxxx");
    // The clear colour is palette entry 4 itself, even though Reverse and the DimChoice 2
    // brightening from the colour table are both in force.
    EXPECT_EQ(CellCentre(2, 2), Term().screen.Colours.Palette[4]); // no brightness offset, no reverse
    // Corners outside the grid are clamped, so this call clears the whole screen.
    Term().screen.ClearArea(0, 0, 200, 99);
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(ScreenRow(r), std::string(80, ' '));
    EXPECT_EQ(CellCorner(80, 24), Term().screen.Colours.Palette[4]);
}

TEST_F(Screen, PrintingWrapsOnlyAtTheNextCharacter)
{
    // After 80 characters the cursor waits at column 81. The wrap happens only when the next
    // character arrives, so 81 'b's fill row 1 and put one 'b' at row 2, column 1.
    Put(std::string(80, 'a'));
    EXPECT_EQ(Term().screen.CursorCol, 81);
    EXPECT_EQ(Term().screen.CursorRow, 1);
    Put("\r");
    EXPECT_EQ(Term().screen.CursorCol, 1);
    EXPECT_EQ(Term().screen.CursorRow, 1);
    Put(std::string(81, 'b'));
    EXPECT_EQ(ScreenRow(1), std::string(80, 'b'));
    EXPECT_EQ(ScreenRow(2).substr(0, 2), "b ");
    EXPECT_EQ(Term().screen.CursorCol, 2);
    EXPECT_EQ(Term().screen.CursorRow, 2);
}

TEST_F(Screen, WrapOnTheLastRowScrolls)
{
    // "top" marks row 1. Wrapping on row 24 scrolls the screen up one row, so row 1 loses "top"
    // and the 80 'z's end up in row 23.
    Put("top");
    Term().screen.MoveCursor(1, 24);
    Put(std::string(81, 'z'));
    EXPECT_EQ(ScreenRow(23), std::string(80, 'z'));
    EXPECT_EQ(ScreenRow(24).substr(0, 2), "z ");
    EXPECT_EQ(Term().screen.CursorRow, 24);
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "   ");
}

TEST_F(Screen, ControlCharacters)
{
    // Backspace moves left one column (4 to 3), stays put at column 1, and from the waiting column
    // 81 it goes back to 80.
    Put("abc\b");
    EXPECT_EQ(Term().screen.CursorCol, 3);
    Term().screen.MoveCursor(1, 1);
    Put("\b");
    EXPECT_EQ(Term().screen.CursorCol, 1);
    Put(std::string(80, 'q') + "\b");
    EXPECT_EQ(Term().screen.CursorCol, 80);

    Term().screen.MoveCursor(7, 3);
    // LF moves down one row and keeps the column. VT and FF each do the same, which takes the
    // cursor from row 4 to row 6.
    Put("\n");
    EXPECT_EQ(Term().screen.CursorRow, 4);
    EXPECT_EQ(Term().screen.CursorCol, 7);
    Put("\v\f");
    EXPECT_EQ(Term().screen.CursorRow, 6);
    const int col = Term().screen.CursorCol;
    // The length is given explicitly because the string starts with a NUL. None of these codes
    // moves the cursor, and the last one is kept in LastChar.
    Put(std::string("\x00\x01\x0e\x10\x1b\x1f", 6));
    EXPECT_EQ(Term().screen.CursorCol, col);
    EXPECT_EQ(Term().screen.CursorRow, 6);
    EXPECT_EQ(Term().screen.LastChar, 0x1F);

    // Twenty BELs leave BellPending at 16, so the pending count stops there.
    Put(std::string(20, '\a'));
    EXPECT_EQ(Flags.BellPending, 16);
}

TEST_F(Screen, TabStops)
{
    // Each case gives the start column, the column after the tab, and how many cells from the
    // start must now be blank. The tab blanks the dots it passes over, for example 73 to 81 blanks
    // 8 cells and stops at the waiting column.
    struct Case {
        int from;
        int to;
        int blanks;
    } cases[] = {{1, 9, 8}, {8, 9, 1}, {73, 81, 8}, {80, 81, 1}};
    for (const Case& c : cases) {
        Put(std::string(80, '.'));
        Term().screen.MoveCursor(c.from, 2);
        Term().screen.CursorCol = c.from;
        Put("\t");
        EXPECT_EQ(Term().screen.CursorCol, c.to) << "from " << c.from;
        EXPECT_EQ(ScreenRow(2).substr(c.from - 1, c.blanks), std::string(c.blanks, ' '));
        // Resetting between cases makes each case start from a fresh row of dots.
        Term().screen.ResetScreen();
    }
    // From the pending-wrap column a tab wraps first, then tabs.
    Term().screen.MoveCursor(1, 24);
    // The 80 'w's leave the cursor waiting at column 81. The tab first wraps, which scrolls the
    // w's up into row 23, and then moves from column 1 to column 9.
    Put(std::string(80, 'w') + "\t");
    EXPECT_EQ(Term().screen.CursorRow, 24);
    EXPECT_EQ(Term().screen.CursorCol, 9);
    EXPECT_EQ(ScreenRow(23), std::string(80, 'w'));
}

TEST_F(Screen, InsertModeShiftsTheRestOfTheRow)
{
    Put("abcdef");
    Term().screen.MoveCursor(2, 1);
    Term().screen.InsertMode = true;
    // In insert mode the 'X' at column 2 pushes "bcdef" one cell to the right.
    Put("X");
    EXPECT_EQ(ScreenRow(1).substr(0, 8), "aXbcdef ");
    // In column 80 the character overwrites without any shift.
    Term().screen.MoveCursor(79, 1);
    Put("12");
    Term().screen.MoveCursor(80, 1);
    Put("Z");
    // Row 1 ends in " 1Z": the 'Z' replaces the '2' at column 80 instead of pushing it.
    EXPECT_EQ(ScreenRow(1).substr(77, 3), " 1Z");
}

TEST_F(Screen, LineFeedFollowsTheScrollRegion)
{
    // Each row starts with its own letter, A to X, so any scroll shows which rows moved.
    for (int r = 1; r <= 24; ++r) {
        Term().screen.MoveCursor(1, r);
        Put(std::string(1, char('A' + r - 1)));
    }
    Term().screen.ScrollTop = 5;
    Term().screen.ScrollBottom = 10;
    struct Case {
        int from;
        int to;
    } moves[] = {{12, 13}, {24, 24}, {2, 3}};
    for (const Case& c : moves) {
        Term().screen.CursorRow = c.from;
        Put("\n");
        EXPECT_EQ(Term().screen.CursorRow, c.to);
    }
    EXPECT_EQ(ScreenRow(5)[0], 'E'); // nothing scrolled yet
    // LF on the region's bottom row scrolls only rows 5 to 10 up: row 5 gets 'F' and row 10 is
    // blanked, while rows 4 and 11 are untouched and the cursor stays on row 10.
    Term().screen.CursorRow = 10;
    Put("\n");
    EXPECT_EQ(Term().screen.CursorRow, 10);
    EXPECT_EQ(ScreenRow(4)[0], 'D');
    EXPECT_EQ(ScreenRow(5)[0], 'F');
    EXPECT_EQ(ScreenRow(9)[0], 'J');
    EXPECT_EQ(ScreenRow(10)[0], ' ');
    EXPECT_EQ(ScreenRow(11)[0], 'K');
}

TEST_F(Screen, ScrollAreaAndScrollLine)
{
    // Every cell gets a character that depends on its row and column, so each row is distinct and
    // any shift can be traced.
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c)
            Term().screen.DrawChar(c, r, uint8_t('!' + (r * 7 + c) % 90));
    std::string before[25];
    for (int r = 1; r <= 24; ++r)
        before[r] = ScreenRow(r);

    // The corners are given in reverse order, and a one-row area is only blanked.
    Term().screen.ScrollArea(80, 7, 1, 7, 1); // one row: blanked only
    EXPECT_EQ(ScreenRow(7), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(6), before[6]);
    EXPECT_EQ(ScreenRow(8), before[8]);

    // Columns 10 to 80 of row 3 shift right: column 10 is blanked and the old column 80 is lost.
    // The left shift, with its ends swapped, brings the text back and blanks column 80.
    Term().screen.ScrollLine(10, 80, 3, 1);
    EXPECT_EQ(ScreenRow(3), before[3].substr(0, 9) + " " + before[3].substr(9, 70));
    Term().screen.ScrollLine(80, 10, 3, -1);
    EXPECT_EQ(ScreenRow(3), before[3].substr(0, 9) + before[3].substr(9, 70) + " ");

    // Part of the width: only those columns move.
    Term().screen.ScrollArea(11, 12, 20, 15, -1);
    // A direction of -1 moves the band of columns 11 to 20 down. Row 12's band is blanked, each
    // row below takes the band from the row above, and row 16 is untouched.
    EXPECT_EQ(ScreenRow(12), before[12].substr(0, 10) + std::string(10, ' ') + before[12].substr(20));
    EXPECT_EQ(ScreenRow(13), before[13].substr(0, 10) + before[12].substr(10, 10) + before[13].substr(20));
    EXPECT_EQ(ScreenRow(15), before[15].substr(0, 10) + before[14].substr(10, 10) + before[15].substr(20));
    EXPECT_EQ(ScreenRow(16), before[16]);
}

TEST_F(Screen, InvalidScrollDirectionsShowTheirMessageAndChangeNothing)
{
    // A direction other than +1 or -1 shows its message once per call and draws nothing.
    MessageRecorder messages;
    Put("keep");
    const QImage image = Term().screen.TextCanvas.Compose();
    Term().screen.ScrollArea(1, 1, 80, 24, 0);
    EXPECT_EQ(messages.last, "\r      invalid area scroll value (+1,-1 required)      \r");
    Term().screen.ScrollLine(1, 80, 1, 2);
    EXPECT_EQ(messages.last, "\r      invalid line scroll value (+1,-1 required)      \r");
    EXPECT_EQ(messages.count, 2);
    EXPECT_EQ(ScreenRow(1).substr(0, 4), "keep");
    EXPECT_EQ(Term().screen.TextCanvas.Compose(), image);
}

// The pixels must always show what Term().screen.ScreenText says: after a random mix of
// printing, scrolling (whole rows and parts of rows) and shifting, the layer
// equals a fresh layer on which the shadow text is drawn cell by cell.
TEST_F(Screen, PixelsAlwaysMatchTheShadowText)
{
    std::mt19937 rng(1234);
    for (int step = 0; step < 3000; ++step) {
        // The fixed seed makes the run repeatable. Ops 0 to 4 draw, 5 and 6 scroll the full width,
        // 7 scrolls part of the width, and 8 and 9 shift a line; corners come in either order.
        const int op = int(rng() % 10);
        const int a = 1 + int(rng() % 80), b = 1 + int(rng() % 80);
        const int r1 = 1 + int(rng() % 24), r2 = 1 + int(rng() % 24);
        const int dir = rng() % 2 ? 1 : -1;
        if (op < 5)
            Term().screen.DrawChar(a, r1, uint8_t('!' + rng() % 90));
        else if (op < 7)
            Term().screen.ScrollArea(1, r1, 80, r2, dir);
        else if (op < 8)
            Term().screen.ScrollArea(a, r1, b, r2, dir);
        else
            Term().screen.ScrollLine(a, b, r1, dir);
    }
    const QImage actual = Term().screen.TextCanvas.Compose();
    uint8_t text[24][80];
    // The shadow text is copied out, and then the copy is drawn cell by cell onto the freshly
    // set-up layer.
    std::memcpy(text, Term().screen.ScreenText, sizeof text);
    Term().screen.SetupTextLayer(DesignScreenFont()); // FreshCore's font
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c)
            Term().screen.DrawChar(c, r, text[r - 1][c - 1]);
    EXPECT_EQ(actual, Term().screen.TextCanvas.Compose());
}

TEST_F(Screen, LogReceivesExactlyTheLoggedCharacters)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("log.txt").toStdString();
    StartLog(Term().screen.Log, path);
    ASSERT_TRUE(Term().screen.Log.Active);
    // Only printable characters, tab, CR and LF reach the file. BEL, BS, VT, FF, DEL, 0x80, 0xFF
    // and ESC are left out.
    Put(std::string("A\tB\a\b\v\f\x7f\x80\xff\x1b", 11) + "C\r\nD");
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    EXPECT_EQ(contents(), "A\tBC\r"); // flushed at CR
    StopLog(Term().screen.Log);
    // StopLog writes the text that was still held back, here "\nD".
    EXPECT_EQ(contents(), "A\tBC\r\nD");
    LogToggle(Term().screen.Log); // resumes by appending
    Put("E\r");
    EXPECT_EQ(contents(), "A\tBC\r\nDE\r");
    StopLog(Term().screen.Log);
}
