// The escape sequence interpreter: tables of input bytes against the state
// they leave (cursor, region, attributes, modes, screen text, bytes queued
// for sending, bytes handed on), the diagnostics traces, and a random stream
// that checks the interpreter's invariants after every byte.
#include "support/core.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "interp/escape.h"
#include "screen/screen.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <random>
#include <string>

namespace {

// ESC is the byte the random stream test uses to tell when the interpreter starts collecting.
constexpr char ESC = '\x1b';

// Everything FeedEscapeByte hands on for a string of bytes, in order.
std::string Feed(const std::string& bytes)
{
    return HandedOn(FeedEscapeByte, bytes);
}

// The screen text as the literal operations would leave it, built with plain
// string edits: the oracle for the screen-changing sequences.
struct Grid {
    // Rows are stored 0-based but read through `RowOf`, which takes the 1-based row the terminal
    // uses.
    std::array<std::string, 24> rows;

    // The 90 printable characters from '!' shift by 3 per row, so a misplaced cell or row shows.
    // For example, col 1 row 1 is '!' and col 1 row 2 is '$'.
    static char Pattern(int col, int row) { return char(33 + ((col - 1) + 3 * (row - 1)) % 90); }

    Grid()
    {
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c <= 80; ++c)
                rows[size_t(r - 1)] += Pattern(c, r);
    }
    std::string& RowOf(int r) { return rows[size_t(r - 1)]; }
    void Blank(int c1, int r1, int c2, int r2)
    {
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                RowOf(r)[size_t(c - 1)] = ' ';
    }
    void InsertCells(int col, int row, int n)
    {
        std::string& s = RowOf(row);
        // The count is clamped to the cells left in the row, so a huge count just blanks to the
        // end. For example, col 10 and `Max` give 71 blanks.
        s.insert(size_t(col - 1), size_t(std::min(n, 81 - col)), ' ');
        s.resize(80);
    }
    void DeleteCells(int col, int row, int n)
    {
        std::string& s = RowOf(row);
        // `erase` stops at the end of the string, and `resize` refills the right end with blanks.
        s.erase(size_t(col - 1), size_t(n));
        s.resize(80, ' ');
    }
    void ScrollUp(int top, int bottom)
    {
        for (int r = top; r < bottom; ++r)
            RowOf(r) = RowOf(r + 1);
        RowOf(bottom) = std::string(80, ' ');
    }
    void ScrollDown(int top, int bottom)
    {
        for (int r = bottom; r > top; --r)
            RowOf(r) = RowOf(r - 1);
        RowOf(top) = std::string(80, ' ');
    }
};

// The screen is drawn through `DrawChar` with the same pattern, so it starts equal to a fresh
// `Grid`.
void FillScreen()
{
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c)
            Term().screen.DrawChar(c, r, uint8_t(Grid::Pattern(c, r)));
}

// Where the cursor stands and the scroll region.
struct Placement {
    int32_t col, row, top, bottom;
    bool operator==(const Placement&) const = default;
};

// googletest finds `PrintTo` by argument-dependent lookup and uses it to print a failed
// comparison.
void PrintTo(const Placement& p, std::ostream* os)
{
    *os << "cursor " << p.col << "," << p.row << " region " << p.top << ".." << p.bottom;
}

Placement PlacementNow()
{
    return {Term().screen.CursorCol, Term().screen.CursorRow, Term().screen.ScrollTop, Term().screen.ScrollBottom};
}

// The attributes of new characters.
struct Attributes {
    int32_t fg, bg;
    uint8_t style;
    bool dim, reverse;
    bool operator==(const Attributes&) const = default;
};

void PrintTo(const Attributes& a, std::ostream* os)
{
    *os << "fg " << a.fg << " bg " << a.bg << " style " << int(a.style) << (a.dim ? " dim" : "")
        << (a.reverse ? " reverse" : "");
}

Attributes AttributesNow()
{
    return {Term().screen.Foreground, Term().screen.Background, Term().screen.FontStyle, Term().screen.Dim, Term().screen.Reverse};
}

// Everything a sequence can change but the screen text.
struct EscState {
    Placement place;
    Attributes attrs;
    int32_t mouseMode;
    bool insert, cursorShown;
    // The stamp of the last accepted sequence is included, so a rejected sequence must leave it
    // unchanged.
    uint64_t lastEsc;
    bool operator==(const EscState&) const = default;
};

void PrintTo(const EscState& s, std::ostream* os)
{
    PrintTo(s.place, os);
    *os << ", ";
    PrintTo(s.attrs, os);
    *os << ", mouse mode " << s.mouseMode << (s.insert ? ", insert" : "") << (s.cursorShown ? "" : ", cursor hidden")
        << ", last sequence at " << s.lastEsc;
}

EscState EscStateNow()
{
    return {PlacementNow(), AttributesNow(), Term().escape.MouseMode, Term().screen.InsertMode, Term().screen.CursorEnabled, Term().LastEscTime};
}

class EscapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshCore();
        Term().LastEscTime = 0; // so that a test can tell whether a sequence was taken
    }

    static void Place(const Placement& p)
    {
        Term().screen.CursorCol = p.col;
        Term().screen.CursorRow = p.row;
        Term().screen.ScrollTop = p.top;
        Term().screen.ScrollBottom = p.bottom;
    }
    // The region defaults to the whole screen.
    static void Place(int col, int row, int top = 1, int bottom = ScreenRows) { Place({col, row, top, bottom}); }
};

// ---- cursor motion and the scroll region ------------------------------------

struct MotionCase {
    const char* input;
    Placement before, after;
};

// Up and down stop at the region edge only when the cursor starts inside it; from outside they
// stop at the screen edge. A region whose top is not above its bottom leaves the region unchanged
// but still homes the cursor.
const MotionCase MotionCases[] = {
    {"\x1b[H", {10, 10, 1, 24}, {1, 1, 1, 24}},
    {"\x1b[;H", {10, 10, 1, 24}, {1, 1, 1, 24}},
    {"\x1b[5H", {10, 10, 1, 24}, {1, 5, 1, 24}},
    {"\x1b[5;H", {10, 10, 1, 24}, {1, 5, 1, 24}},
    {"\x1b[;7H", {10, 10, 1, 24}, {7, 1, 1, 24}},
    {"\x1b[99;200H", {10, 10, 1, 24}, {80, 24, 1, 24}},
    {"\x1b[5;10f", {1, 1, 1, 24}, {10, 5, 1, 24}},
    {"\x1b[0;0H", {10, 10, 1, 24}, {1, 1, 1, 24}},
    // A list parameter beyond 32 bits counts as 0, which homes that coordinate.
    {"\x1b[99999999999;5H", {10, 10, 1, 24}, {5, 1, 1, 24}},
    {"\x1b[A", {10, 10, 1, 24}, {10, 9, 1, 24}},
    {"\x1b[0A", {10, 10, 1, 24}, {10, 9, 1, 24}},
    {"\x1b[5A", {10, 3, 2, 20}, {10, 2, 2, 20}},
    {"\x1b[5A", {10, 1, 5, 20}, {10, 1, 5, 20}},
    // Arithmetic that lands exactly on -1 must not mean "keep the row".
    {"\x1b[4A", {10, 3, 5, 20}, {10, 1, 5, 20}},
    {"\x1b[2147483647A", {10, 3, 5, 20}, {10, 1, 5, 20}},
    {"\x1b[10B", {10, 18, 1, 20}, {10, 20, 1, 20}},
    {"\x1b[10B", {10, 22, 1, 20}, {10, 24, 1, 20}},
    {"\x1b[2147483647B", {10, 22, 1, 20}, {10, 24, 1, 20}},
    {"\x1b[3C", {10, 10, 1, 24}, {13, 10, 1, 24}},
    {"\x1b[2147483647C", {5, 10, 1, 24}, {80, 10, 1, 24}},
    {"\x1b[C", {81, 10, 1, 24}, {80, 10, 1, 24}},
    // Column 5 minus 6 is -1.
    {"\x1b[6D", {5, 10, 1, 24}, {1, 10, 1, 24}},
    {"\x1b[2147483647D", {5, 10, 1, 24}, {1, 10, 1, 24}},
    {"\x1b[D", {81, 10, 1, 24}, {80, 10, 1, 24}},
    // A move of the row alone keeps a pending wrap.
    {"\x1b[A", {81, 10, 1, 24}, {81, 9, 1, 24}},
    {"\x1b" "D", {30, 10, 5, 20}, {30, 11, 5, 20}},
    {"\x1b" "D", {30, 20, 5, 20}, {30, 20, 5, 20}},
    {"\x1b" "E", {30, 10, 5, 20}, {1, 11, 5, 20}},
    {"\x1b" "E", {30, 20, 5, 20}, {1, 20, 5, 20}},
    {"\x1b" "M", {30, 10, 5, 20}, {30, 9, 5, 20}},
    {"\x1b" "M", {30, 5, 5, 20}, {30, 5, 5, 20}},
    {"\x1b[5;20r", {10, 10, 1, 24}, {1, 1, 5, 20}},
    {"\x1b[5;3r", {10, 10, 2, 22}, {1, 1, 2, 22}},
    {"\x1b[;r", {10, 10, 2, 22}, {1, 1, 2, 22}},
    {"\x1b[r", {10, 10, 5, 20}, {1, 1, 1, 24}},
    {"\x1b[0;99r", {10, 10, 5, 20}, {1, 1, 1, 24}},
    {"\x1b[1;2r", {10, 10, 5, 20}, {1, 1, 1, 2}},
    {"\x1b[23;24r", {10, 10, 5, 20}, {1, 1, 23, 24}},
    {"\x1b[24;30r", {10, 10, 5, 20}, {1, 1, 5, 20}},
    {"\x1b[2147483648;5r", {10, 10, 5, 20}, {1, 1, 1, 5}},
};

TEST_F(EscapeTest, MotionAndRegionTable)
{
    for (const MotionCase& c : MotionCases) {
        SCOPED_TRACE(std::string(c.input + 1));
        // Each case calls `SetUp` again, since the loop runs inside one test.
        SetUp();
        Place(c.before);
        // An accepted sequence hands nothing on.
        EXPECT_EQ(Feed(c.input), "");
        EXPECT_FALSE(Term().escape.EscActive);
        EXPECT_EQ(PlacementNow(), c.after);
        // `SetUp` zeroed the stamp, so a nonzero value shows the sequence was taken.
        EXPECT_NE(Term().LastEscTime, 0u);
    }
}

// ---- sequences that change the screen ----------------------------------------

struct ScreenCase {
    const char* input;
    int col, row, top, bottom;
    int endCol, endRow;
    std::function<void(Grid&)> expect;
};

const int Max = 2147483647;

const std::vector<ScreenCase>& ScreenCases()
{
    // Expected screens are built as `Grid` edits. Erases ignore the region. Line inserts and
    // deletes act from the cursor row to the region bottom, and do nothing outside the region. ESC
    // D and ESC M scroll the region even from a row outside it.
    static const std::vector<ScreenCase> cases = {
        {"\x1b[2J", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(1, 1, 80, 24); }},
        {"\x1b[J", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(10, 5, 80, 5); g.Blank(1, 6, 80, 24); }},
        {"\x1b[0J", 10, 24, 1, 24, 10, 24, [](Grid& g) { g.Blank(10, 24, 80, 24); }},
        // The erase ignores the scroll region.
        {"\x1b[1J", 10, 5, 3, 8, 10, 5, [](Grid& g) { g.Blank(1, 1, 80, 4); g.Blank(1, 5, 10, 5); }},
        {"\x1b[1J", 10, 1, 1, 24, 10, 1, [](Grid& g) { g.Blank(1, 1, 10, 1); }},
        {"\x1b[K", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(10, 5, 80, 5); }},
        {"\x1b[K", 81, 5, 1, 24, 81, 5, [](Grid& g) { g.Blank(80, 5, 80, 5); }},
        {"\x1b[1K", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(1, 5, 10, 5); }},
        {"\x1b[2K", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(1, 5, 80, 5); }},
        {"\x1b[X", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(10, 5, 10, 5); }},
        {"\x1b[5X", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(10, 5, 14, 5); }},
        {"\x1b[2147483647X", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.Blank(10, 5, 80, 5); }},
        {"\x1b[3@", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.InsertCells(10, 5, 3); }},
        {"\x1b[@", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.InsertCells(10, 5, 1); }},
        {"\x1b[3@", 81, 5, 1, 24, 81, 5, [](Grid& g) { g.InsertCells(80, 5, 3); }},
        {"\x1b[2147483647@", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.InsertCells(10, 5, Max); }},
        {"\x1b[3P", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.DeleteCells(10, 5, 3); }},
        {"\x1b[0P", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.DeleteCells(10, 5, 1); }},
        {"\x1b[2147483647P", 10, 5, 1, 24, 10, 5, [](Grid& g) { g.DeleteCells(10, 5, Max); }},
        {"\x1b[2L", 10, 6, 5, 20, 10, 6, [](Grid& g) { g.ScrollDown(6, 20); g.ScrollDown(6, 20); }},
        {"\x1b[L", 10, 20, 5, 20, 10, 20, [](Grid& g) { g.Blank(1, 20, 80, 20); }},
        {"\x1b[2147483647L", 10, 6, 5, 20, 10, 6, [](Grid& g) { g.Blank(1, 6, 80, 20); }},
        {"\x1b[3L", 10, 22, 5, 20, 10, 22, [](Grid&) {}},
        {"\x1b[2M", 10, 6, 5, 20, 10, 6, [](Grid& g) { g.ScrollUp(6, 20); g.ScrollUp(6, 20); }},
        {"\x1b[2147483647M", 10, 6, 5, 20, 10, 6, [](Grid& g) { g.Blank(1, 6, 80, 20); }},
        {"\x1b[3M", 10, 2, 5, 20, 10, 2, [](Grid&) {}},
        {"\x1b" "D", 30, 20, 5, 20, 30, 20, [](Grid& g) { g.ScrollUp(5, 20); }},
        {"\x1b" "D", 30, 22, 5, 20, 30, 22, [](Grid& g) { g.ScrollUp(5, 20); }},
        {"\x1b" "E", 30, 20, 5, 20, 1, 20, [](Grid& g) { g.ScrollUp(5, 20); }},
        {"\x1b" "M", 30, 5, 5, 20, 30, 5, [](Grid& g) { g.ScrollDown(5, 20); }},
        {"\x1b" "M", 30, 2, 5, 20, 30, 2, [](Grid& g) { g.ScrollDown(5, 20); }},
    };
    return cases;
}

TEST_F(EscapeTest, ScreenTable)
{
    for (const ScreenCase& c : ScreenCases()) {
        SCOPED_TRACE(std::string(c.input + 1) + " at col " + std::to_string(c.col) + " row " +
                     std::to_string(c.row));
        SetUp();
        FillScreen();
        Place(c.col, c.row, c.top, c.bottom);
        Grid expected;
        // Each case's edit is applied to a fresh `Grid`, which matches `FillScreen`.
        c.expect(expected);
        EXPECT_EQ(Feed(c.input), "");
        EXPECT_EQ(Term().screen.CursorCol, c.endCol);
        EXPECT_EQ(Term().screen.CursorRow, c.endRow);
        for (int r = 1; r <= 24; ++r)
            ASSERT_EQ(ScreenRow(r), expected.RowOf(r)) << "row " << r;
    }
}

// A huge count stops once further repetitions cannot change anything; the
// pixels must still come out exactly as a long literal loop leaves them.
TEST_F(EscapeTest, HugeCountsEndAsTheLiteralLoop)
{
    struct Case {
        const char* input;
        std::function<void()> literalStep;
    };
    const Case cases[] = {
        {"\x1b[2147483647@", [] { Term().screen.ScrollLine(10, 80, 5, +1); }},
        {"\x1b[2147483647P", [] { Term().screen.ScrollLine(10, 80, 5, -1); }},
        {"\x1b[2147483647L", [] { Term().screen.ScrollArea(1, 5, 80, 20, -1); }},
        {"\x1b[2147483647M", [] { Term().screen.ScrollArea(1, 5, 80, 20, +1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        FillScreen();
        // A non-default background makes blanked cells differ in pixels, so the image comparison
        // also checks the blank colour.
        Term().screen.Background = 4; // blanks get a colour of their own
        // One hundred single steps exceed the 71 cells right of column 10 and the 16 rows of
        // region 5..20, so the literal result is fully shifted out.
        for (int i = 0; i < 100; ++i)
            c.literalStep();
        const QImage literal = Term().screen.TextCanvas.Compose();
        std::array<std::string, 24> literalText;
        for (int r = 1; r <= 24; ++r)
            literalText[size_t(r - 1)] = ScreenRow(r);

        SetUp();
        FillScreen();
        Term().screen.Background = 4;
        Place(10, 5, 5, 20);
        EXPECT_EQ(Feed(c.input), "");
        // Whole composed images are compared, catching pixel differences that the text rows cannot
        // show.
        EXPECT_TRUE(Term().screen.TextCanvas.Compose() == literal);
        for (int r = 1; r <= 24; ++r)
            ASSERT_EQ(ScreenRow(r), literalText[size_t(r - 1)]) << "row " << r;
    }
}

// ---- attributes ----------------------------------------------------------------

struct AttrCase {
    const char* input;
    Attributes after;
};

// Defaults are fg 7 and bg 0. 38, 48 and 50 change nothing, and the arguments after 38 are read as
// plain parameters, so "38;5;1" sets bold. 39 and 49 return to the defaults.
const AttrCase AttrCases[] = {
    {"\x1b[1;7;2;4;31;42m\x1b[m", {7, 0, 0, false, false}},
    {"\x1b[1;7;2;4;31;42m\x1b[0m", {7, 0, 0, false, false}},
    {"\x1b[1;31m", {1, 0, StyleBold, false, false}},
    {"\x1b[38;5;1m", {7, 0, StyleBold, false, false}},
    {"\x1b[22m", {7, 0, 0, false, false}},
    {"\x1b[2;7;4m", {7, 0, StyleUnderline, true, true}},
    {"\x1b[30;47m", {0, 7, 0, false, false}},
    {"\x1b[31;44m\x1b[39;49m", {7, 0, 0, false, false}},
    // Nothing but 0 removes bold, dim or reverse.
    {"\x1b[1;2;7m\x1b[21;22;27m", {7, 0, StyleBold, true, true}},
    // An empty list parameter is 0: the reset comes between bold and red.
    {"\x1b[1;;31m", {1, 0, 0, false, false}},
    {"\x1b[1;99999999999m", {7, 0, 0, false, false}},
    {"\x1b[36;46;48;38;50m", {6, 6, 0, false, false}},
};

TEST_F(EscapeTest, AttributeTable)
{
    for (const AttrCase& c : AttrCases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        EXPECT_EQ(Feed(c.input), "");
        EXPECT_EQ(AttributesNow(), c.after);
    }
}

TEST_F(EscapeTest, ResetTakesTheDefaultColours)
{
    Term().screen.Colours.DefaultForeground = 2;
    Term().screen.Colours.DefaultBackground = 4;
    // `ResetTakesTheDefaultColours` shows that a reset takes the palette's default colours, not
    // fixed numbers.
    Feed("\x1b[31;41m");
    Feed("\x1b[m");
    EXPECT_EQ(Term().screen.Foreground, 2);
    EXPECT_EQ(Term().screen.Background, 4);
    // 39 restores only the foreground; the background stays at 5 from 45.
    Feed("\x1b[35;45;39m");
    EXPECT_EQ(Term().screen.Foreground, 2);
    EXPECT_EQ(Term().screen.Background, 5);
}

// ---- modes -----------------------------------------------------------------------

TEST_F(EscapeTest, MouseModeFields)
{
    struct Step {
        const char* input;
        int32_t mode;
    };
    // Modes 9 and 1000 share a field, so setting one clears the other, as do 1006 and 1015.
    // Clearing one mode leaves the other field alone.
    const Step steps[] = {
        {"\x1b[?1000h", 0x0010}, {"\x1b[?1006h", 0x0110}, {"\x1b[?9h", 0x0101},
        {"\x1b[?1000l", 0x0101}, {"\x1b[?1015h", 0x1001}, {"\x1b[?1000h", 0x1010},
        {"\x1b[?9l", 0x1010},    {"\x1b[?1000l", 0x1000}, {"\x1b[?1015l", 0x0000},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Feed(s.input), "") << (s.input + 1);
        EXPECT_EQ(Term().escape.MouseMode, s.mode) << (s.input + 1);
    }
}

TEST_F(EscapeTest, InsertModeAndCursorVisibility)
{
    Feed("\x1b[4h");
    EXPECT_TRUE(Term().screen.InsertMode);
    Feed("\x1b[4l");
    EXPECT_FALSE(Term().screen.InsertMode);
    Feed("\x1b[?25l");
    EXPECT_FALSE(Term().screen.CursorEnabled);
    Feed("\x1b[?25h");
    EXPECT_TRUE(Term().screen.CursorEnabled);
}

// ---- rejection ---------------------------------------------------------------------

// Each of these is rejected and handed on whole; a rejected sequence changes
// nothing but what its characters do as text.
const char* const Rejected[] = {
    "\x1b[1;2;3H",
    "\x1b[5r",
    "\x1b[1;2;3r",
    "\x1b[5n",
    "\x1b[n",
    "\x1b[?7h",
    "\x1b[?1000;1006h",
    "\x1b[4;h",
    "\x1b[3J",
    "\x1b[3K",
    "\x1b[?5A",
    "\x1b[1;2A",
    "\x1b[2147483648A",
    "\x1b[?m",
    "\x1b[1;?m",
    "\x1b[?H",
    "\x1b[E",
    "\x1b[s",
    "\x1b[u",
    "\x1b[c",
    "\x1b[ ",
    "\x1b[1\n",
    "\x1b[5\r",
    "\x1b[\x10",
    "\x1b[\x1b",
    "\x1b\x1b",
    "\x1b(",
    "\x1b=",
    "\x1b>",
    "\x1b" "c",
    "\x1b" "0",
    "\x1b" "1",
    "\x1b" "9",
    // The second ESC rejects the first sequence and starts nothing, so the
    // rest arrives as plain text.
    "\x1b[1\x1b[A",
};

TEST_F(EscapeTest, RejectedSequencesAreHandedOnWhole)
{
    for (const char* input : Rejected) {
        const std::string in(input);
        SCOPED_TRACE(in.substr(1));
        SetUp();
        // The cursor and region are placed away from the defaults, so a sequence that wrongly
        // acted would show in the state comparison.
        Place(10, 10, 3, 20);
        const EscState before = EscStateNow();
        EXPECT_EQ(Feed(in), in);
        EXPECT_FALSE(Term().escape.EscActive);
        // The collection buffer is emptied with the rejection.
        EXPECT_EQ(Term().escape.EscBuffer.len, 0);
        EXPECT_EQ(EscStateNow(), before);
    }
}

TEST_F(EscapeTest, RejectionComesInOnePieceOnTheFailingByte)
{
    const std::string in = "\x1b[1;2;3H";
    // Each byte before the failing one is held back, so nothing is handed on.
    for (size_t i = 0; i + 1 < in.size(); ++i)
        EXPECT_EQ(FeedEscapeByte(Term(), uint8_t(in[i])).size, 0) << i;
    const ByteSpan s = FeedEscapeByte(Term(), 'H');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data), size_t(s.size)), in);
    // Outside a sequence each byte is handed on by itself.
    const ByteSpan x = FeedEscapeByte(Term(), 'x');
    ASSERT_EQ(x.size, 1);
    EXPECT_EQ(x.data[0], 'x');
}

TEST_F(EscapeTest, SequenceLimitIs250Bytes)
{
    // ESC, '[' and 248 digits make 250 bytes, which are still held. The 251st rejects the whole
    // sequence.
    const std::string head = "\x1b[" + std::string(248, '7');
    EXPECT_EQ(Feed(head), "");
    EXPECT_TRUE(Term().escape.EscActive);
    EXPECT_EQ(Term().escape.EscBuffer.len, 250);
    EXPECT_EQ(Feed("7"), head + "7");
    EXPECT_FALSE(Term().escape.EscActive);

    // At 250 bytes a sequence is still acted on (the parameter is too big for
    // the list reading and counts as 0).
    Place(10, 10);
    // This is 250 bytes with the final byte: accepted, and the oversized row and column home the
    // cursor.
    EXPECT_EQ(Feed("\x1b[" + std::string(247, '9') + "H"), "");
    EXPECT_EQ(Term().screen.CursorCol, 1);
    EXPECT_EQ(Term().screen.CursorRow, 1);
    // At 251 the length decides first, even with a good final.
    const std::string full = "\x1b[" + std::string(248, '9') + "H";
    // 251 bytes are rejected before the final byte is looked at.
    EXPECT_EQ(Feed(full), full);
}

TEST_F(EscapeTest, NoTimeOutWhileCollecting)
{
    EXPECT_EQ(Feed("\x1b[1"), "");
    EXPECT_TRUE(Term().escape.EscActive);
    // A sequence split across calls still acts: row 10, column 5.
    EXPECT_EQ(Feed("0;5H"), "");
    EXPECT_EQ(Term().screen.CursorRow, 10);
    EXPECT_EQ(Term().screen.CursorCol, 5);
}

// ---- save and restore ----------------------------------------------------------------

TEST_F(EscapeTest, SaveAndRestoreCursor)
{
    Place(5, 6);
    // A restore with nothing saved leaves the cursor and colour as they were.
    EXPECT_EQ(Feed("\x1b" "8"), "");
    EXPECT_EQ(Term().screen.CursorCol, 5);
    EXPECT_EQ(Term().screen.CursorRow, 6);
    EXPECT_EQ(Term().screen.Foreground, 7);

    // The save follows the attribute change and comes before the move and the reset, so the
    // restore must undo both.
    Feed("\x1b[1;2;7;32;43m\x1b" "7\x1b[10;10H\x1b[0m");
    EXPECT_EQ(Term().screen.CursorRow, 10);
    EXPECT_EQ(Feed("\x1b" "8"), "");
    EXPECT_EQ(Term().screen.CursorCol, 5);
    EXPECT_EQ(Term().screen.CursorRow, 6);
    EXPECT_EQ(Term().screen.Foreground, 2);
    EXPECT_EQ(Term().screen.Background, 3);
    EXPECT_EQ(Term().screen.FontStyle, StyleBold);
    EXPECT_TRUE(Term().screen.Dim);
    EXPECT_TRUE(Term().screen.Reverse);

    // The second restore changes nothing, so the saved state is used by one restore only.
    Feed("\x1b[20;30H\x1b[m\x1b" "8");
    EXPECT_EQ(Term().screen.CursorCol, 30);
    EXPECT_EQ(Term().screen.CursorRow, 20);
    EXPECT_EQ(Term().screen.Foreground, 7);
}

// ---- cursor position report --------------------------------------------------------

// The interpreter only answers; whether the answer may go out is the reply
// path's rule (tests/app/test_receive.cpp).
TEST_F(EscapeTest, CursorReportIsTheAnswer)
{
    Place(12, 7);
    EXPECT_EQ(Feed("\x1b[6n"), "");
    // The answer is row first, then column, and goes to the answer path, not the transmit ring.
    EXPECT_EQ(TakeAnswer(), "\x1b[7;12R");
    EXPECT_EQ(Transmitted(), "");
    EXPECT_EQ(Term().screen.CursorCol, 12);
    EXPECT_EQ(Term().screen.CursorRow, 7);
    EXPECT_NE(Term().LastEscTime, 0u);
}

// ---- diagnostics -----------------------------------------------------------------------

TEST_F(EscapeTest, DiagnosticsTraces)
{
    // Mode 2 prints one line per sequence, with ESC shown as a tag and plain text silent. A
    // sequence that acts on nothing, like 3L outside the region, still passes. The raw LF of
    // "[1\n" ends up in its line.
    Flags.DiagnosticsMode = 2;
    Place(1, 22, 5, 20);
    testing::internal::CaptureStdout();
    Feed("\x1b[3L");
    Feed("\x1b[1\n");
    Feed("\x1b(");
    Feed("plain");
    Feed("\x1b[2;3H");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS: <ESC>[3L\nFAIL: <ESC>[1\n\nFAIL: <ESC>(\nPASS: <ESC>[2;3H\n");

    // With diagnostics off, nothing is printed.
    Flags.DiagnosticsMode = 0;
    testing::internal::CaptureStdout();
    Feed("\x1b[3L\x1b(");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- parameter readings ----------------------------------------------------------------

// The parameter text parsed once, then read as a single number, as a ";"
// list and as one parameter of a list.
bool SingleNumber(std::string_view p, int32_t& v)
{
    return CsiSingleNumber(ParseControlSequence(p), v);
}

int32_t ListCount(std::string_view p)
{
    return CsiListCount(ParseControlSequence(p));
}

int32_t ListArg(std::string_view p, int32_t k)
{
    return CsiListArg(ParseControlSequence(p), k);
}

TEST(EscapeParams, Readings)
{
    // The preset shows that an empty parameter writes 0.
    int32_t v = -5;
    EXPECT_TRUE(SingleNumber("", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(SingleNumber("2147483647", v));
    EXPECT_EQ(v, 2147483647);
    // Leading zeros are skipped, so they do not overflow the 32-bit reading.
    EXPECT_TRUE(SingleNumber("0000000000000000012", v));
    EXPECT_EQ(v, 12);
    // One past 2147483647 fails the single reading, whereas the list reading gives 0 (see
    // 9999999999 below).
    EXPECT_FALSE(SingleNumber("2147483648", v));
    EXPECT_FALSE(SingleNumber("1;2", v));
    EXPECT_FALSE(SingleNumber("?1", v));
    EXPECT_FALSE(SingleNumber("1?", v));

    EXPECT_EQ(ListCount(""), 0);
    EXPECT_EQ(ListCount("5"), 1);
    EXPECT_EQ(ListCount(";"), 2);
    EXPECT_EQ(ListCount("1;;3;"), 4);
    // A '?' anywhere makes the list count -1.
    EXPECT_EQ(ListCount("?1"), -1);
    EXPECT_EQ(ListCount("1;?"), -1);

    EXPECT_EQ(ListArg("12;34;56", 1), 12);
    EXPECT_EQ(ListArg("12;34;56", 3), 56);
    // A parameter beyond the count reads as 0.
    EXPECT_EQ(ListArg("12;34;56", 4), 0);
    EXPECT_EQ(ListArg("12;;56", 2), 0);
    EXPECT_EQ(ListArg("12;9999999999", 2), 0);
    // An oversized parameter still takes exactly one slot, so the next one keeps its position.
    EXPECT_EQ(ListArg("12;99999999999999999999;7", 3), 7);
}

// The parsed form itself: the leader, a stray mark, leading zeros and the
// missing parameters, which decide what the mode switches accept.
TEST(EscapeParams, ParsedForm)
{
    const TControlSequence mode = ParseControlSequence("?1000");
    EXPECT_TRUE(mode.privateMode);
    EXPECT_FALSE(mode.strayMark);
    EXPECT_FALSE(mode.zeroPadded);
    ASSERT_EQ(mode.count, 1);
    EXPECT_EQ(mode.args[0], 1000);

    const TControlSequence padded = ParseControlSequence("?025");
    EXPECT_TRUE(padded.zeroPadded);
    // A lone 0 is not padding; padding is a 0 followed by more digits.
    EXPECT_FALSE(ParseControlSequence("0;10").zeroPadded);
    EXPECT_TRUE(ParseControlSequence("??25").strayMark);

    const TControlSequence gaps = ParseControlSequence(";7;");
    ASSERT_EQ(gaps.count, 3);
    EXPECT_EQ(gaps.args[0], TControlSequence::ArgMissing);
    EXPECT_EQ(gaps.args[1], 7);
    EXPECT_EQ(gaps.args[2], TControlSequence::ArgMissing);
    // 4294967296 does not fit in 32 bits, so it is marked too large rather than wrapped.
    EXPECT_EQ(ParseControlSequence("4294967296").args[0], TControlSequence::ArgTooLarge);
}

// ---- random stream ------------------------------------------------------------------------

uint8_t RandomByte(std::mt19937& rng)
{
    static const char finals[] = "@ABCDHJKLMPXfhlmnr78EMc(";
    // Weights: 8% ESC, 12% '[', 30% digits, 10% ';', 5% '?', 25% final bytes and 10% any byte.
    const int pick = int(rng() % 100);
    if (pick < 8)
        return uint8_t(ESC);
    if (pick < 20)
        return '[';
    if (pick < 50)
        return uint8_t('0' + rng() % 10);
    if (pick < 60)
        return ';';
    if (pick < 65)
        return '?';
    if (pick < 90)
        return uint8_t(finals[rng() % (sizeof finals - 1)]);
    return uint8_t(rng() % 256);
}

// A chunk of the stream: mostly single random bytes, sometimes a well-formed
// sequence with small parameters (so that region and cursor commands really
// act), now and then a long run of digits to reach the length limit.
std::string RandomChunk(std::mt19937& rng)
{
    static const char finals[] = "@ABCDHJKLMPXfmnr";
    // 15% well-formed sequences and 0.1% long digit runs; the rest are single random bytes.
    const int pick = int(rng() % 1000);
    if (pick < 150) {
        std::string s = "\x1b[" + std::to_string(rng() % 30);
        if (rng() % 2)
            s.append(";").append(std::to_string(rng() % 30));
        return s + finals[rng() % (sizeof finals - 1)];
    }
    if (pick == 150)
        return "\x1b[" + std::string(260, '5');
    return std::string(1, char(RandomByte(rng)));
}

TEST_F(EscapeTest, RandomStreamKeepsInvariants)
{
    // A fixed seed makes any failure repeat.
    std::mt19937 rng(20240611);
    FillScreen();
    std::string pending; // the sequence being collected, as the test sees it
    for (int i = 0; i < 200000; ++i) {
        for (char c : RandomChunk(rng)) {
            const uint8_t b = uint8_t(c);
            // Collection starts at ESC and then takes every byte, including a second ESC, which
            // the interpreter rejects together with the sequence.
            if (b == ESC || !pending.empty())
                pending.push_back(char(b));
            const ByteSpan s = FeedEscapeByte(Term(), b);
            const std::string out(reinterpret_cast<const char*>(s.data), size_t(s.size));
            // Cursor reports are drained; only handed-on bytes are checked.
            TakeAnswer(); // cursor reports

            ASSERT_GE(Term().screen.CursorCol, 1);
            ASSERT_LE(Term().screen.CursorCol, 80);
            ASSERT_GE(Term().screen.CursorRow, 1);
            ASSERT_LE(Term().screen.CursorRow, 24);
            ASSERT_GE(Term().screen.ScrollTop, 1);
            // The region is always at least two rows, as "[1;2r" allows.
            ASSERT_LT(Term().screen.ScrollTop, Term().screen.ScrollBottom);
            ASSERT_LE(Term().screen.ScrollBottom, 24);
            ASSERT_TRUE(Term().screen.Foreground >= 0 && Term().screen.Foreground <= 7);
            ASSERT_TRUE(Term().screen.Background >= 0 && Term().screen.Background <= 7);
            // Only the four field bits may ever be set.
            ASSERT_EQ(Term().escape.MouseMode & ~0x1111, 0);
            // Active exactly when the buffer holds bytes.
            ASSERT_EQ(Term().escape.EscActive, Term().escape.EscBuffer.len > 0);
            ASSERT_LE(Term().escape.EscBuffer.len, 250);
            if (pending.empty()) {
                ASSERT_EQ(out, std::string(1, char(b)));
            } else if (!out.empty()) {
                // Rejected: exactly the collected bytes, ESC first.
                ASSERT_EQ(out[0], ESC);
                ASSERT_EQ(out, pending);
                ASSERT_FALSE(Term().escape.EscActive);
                pending.clear();
            } else if (!Term().escape.EscActive) {
                // Nothing was handed on and collection ended, so the sequence was taken.
                pending.clear(); // accepted
            } else {
                // Still collecting: the buffer must hold exactly the test's copy.
                ASSERT_EQ(std::string(Term().escape.EscBuffer.View()), pending);
            }
        }
    }
    // However the stream ended, plain text makes the interpreter idle within
    // the length limit.
    int plain = 0;
    // The cap of 300 lies above the limit, so an interpreter that never went idle would fail the
    // check below rather than loop.
    while (Term().escape.EscActive && plain < 300) {
        FeedEscapeByte(Term(), 'x');
        ++plain;
    }
    EXPECT_FALSE(Term().escape.EscActive);
    // No sequence can grow past 250 bytes, so at most 250 plain bytes are needed to end it.
    EXPECT_LE(plain, 250);
}

} // namespace
