// The Linux console mode of the escape interpreter: tables of input bytes
// against what is handed on, the state they leave and the answers queued;
// the bytes that break a sequence; the modes; a random stream that checks the
// parser's invariants after every byte.
#include "support/core.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "interp/escape.h"
#include "interp/linuxconsole.h"
#include "interp/terminal.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace {

std::string Feed(const std::string& bytes)
{
    return HandedOn(FeedEscapeByte, bytes);
}

// What a sequence may change besides the console's own modes.
struct State {
    int32_t col, row, top, bottom;
    int32_t fg, bg;
    uint8_t style;
    bool dim, reverse, insert, cursorShown, autoWrap;
    int32_t mouseMode;
    bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os)
{
    *os << "cursor " << s.col << "," << s.row << " region " << s.top << ".." << s.bottom << " fg " << s.fg << " bg "
        << s.bg << " style " << int(s.style) << (s.dim ? " dim" : "") << (s.reverse ? " reverse" : "")
        << (s.insert ? " insert" : "") << (s.cursorShown ? "" : " cursor hidden")
        << (s.autoWrap ? "" : " no autowrap") << " mouse " << s.mouseMode;
}

State StateNow()
{
    const TScreen& s = Term().screen;
    return {s.CursorCol, s.CursorRow,  s.ScrollTop,  s.ScrollBottom,     s.Foreground, s.Background, s.FontStyle,
            s.Dim,       s.Reverse,    s.InsertMode, s.CursorEnabled,    s.AutoWrap,   Term().escape.MouseMode};
}

class LinuxConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshCore();
        Term().console.enabled = true;
        Term().LastEscTime = 0;
    }
    static void Place(int col, int row, int top = 1, int bottom = ScreenRows)
    {
        TScreen& s = Term().screen;
        s.CursorCol = col;
        s.CursorRow = row;
        s.ScrollTop = top;
        s.ScrollBottom = bottom;
    }
    static bool Idle() { return !Term().escape.EscActive && Term().console.seq.state == TConsoleParse::Ground; }
};

// ---- what is consumed without a trace ---------------------------------------

// Each is consumed whole: nothing handed on, nothing changed, the parser idle,
// and the "x" after it is text again.
const char* const Consumed[] = {
    "\x1b[0%m",             // an intermediate byte
    "\x1b[?0c",             // the linux console's cursor shape
    "\x1b[?1;2c",           // ... not a device attributes query
    "\x1b[=5h",             // another leader
    "\x1b[<1;2M",           // ... and another
    "\x1b[1:2m",            // a sub-parameter
    "\x1b[1?m",             // "?" after the first byte
    "\x1b[1;2;3H",          // a known final in a form it does not take
    "\x1b[5n",              // a status report other than the cursor's
    "\x1b[3J",              // erase of the scrollback
    "\x1b[s",               // unknown finals
    "\x1b[u",
    "\x1b[2 q",             // the cursor style (intermediate blank)
    "\x1b[?1049h",          // modes this terminal does not have
    "\x1b[20h",
    "\x1b[?12;1034l",
    "\x1b]0;board: ~\x07",  // OSC ended by BEL
    "\x1b]2;title\x1b\\",   // ... and by ST
    "\x1bPzz\x1b\\",        // DCS
    "\x1bP1$r\x07m\x1b\\",  // BEL does not end a DCS
    "\x1b_app\x1b\\",       // APC
    "\x1b^pm\x1b\\",        // PM
    "\x1b(B",               // character sets
    "\x1b)0",
    "\x1b(A",
    "\x1b*0",               // G2: consumed, not used
    "\x1b#8",               // an unknown two-character form with intermediate
    "\x1b%G",
    "\x1b=",                // keypad modes
    "\x1b>",
    "\x1b" "1",             // unknown two-character sequences
    "\x1b\\",
    "\x1b[" "12345678901234567890A", // a parameter beyond 32 bits
};

TEST_F(LinuxConsoleTest, UnknownSequencesAndStringsAreConsumed)
{
    for (const char* input : Consumed) {
        const std::string in(input);
        SCOPED_TRACE(in.substr(1));
        SetUp();
        Place(10, 10, 3, 20);
        const State before = StateNow();
        EXPECT_EQ(Feed(in + "x"), "x");
        EXPECT_TRUE(Idle());
        EXPECT_EQ(StateNow(), before);
        EXPECT_EQ(TakeAnswer(), "");
        EXPECT_NE(Term().LastEscTime, 0u); // the paste engine paces carefully meanwhile
    }
}

TEST_F(LinuxConsoleTest, LongSequencesAreConsumedWhateverTheirLength)
{
    // No length limit: a VT terminal collects parameters until the final.
    Place(10, 10);
    std::string csi(10000, '1');
    csi.insert(0, "\x1b[").append(";5Hx");
    EXPECT_EQ(Feed(csi), "x");
    std::string osc(10000, 'a');
    osc.insert(0, "\x1b]").append("\x07y");
    EXPECT_EQ(Feed(osc), "y");
    EXPECT_TRUE(Idle());
}

// ---- bytes that break a sequence ----------------------------------------------

struct BreakCase {
    const char* input;
    const char* handedOn;
    int col, row; // where the cursor ends, from 10,10
};

const BreakCase BreakCases[] = {
    // A C0 control inside a sequence acts; the sequence goes on.
    {"\x1b[1\n2A", "\n", 10, 1},
    {"\x1b[\r3C", "\r", 13, 10},
    {"\x1b[1;\x08" "5H", "\x08", 5, 1},
    {"\x1b(\r0x", "\r\xb3", 10, 10},
    // DLE goes on to the graphics interpreter.
    {"\x1b[\x10" "C", "\x10", 11, 10},
    // CAN and SUB cancel: what follows is text.
    {"\x1b[5\x18" "A", "A", 10, 10},
    {"\x1b[5\x1a" "A", "A", 10, 10},
    {"\x1b\x18" "D", "D", 10, 10},
    {"\x1b]0;t\x18" "x", "x", 10, 10},
    {"\x1bPq\x1a" "x", "x", 10, 10},
    // ESC starts a new sequence.
    {"\x1b[5\x1b[2A", "", 10, 8},
    {"\x1b]0;t\x1b[2B", "", 10, 12},
    {"\x1b(\x1b[C", "", 11, 10},
    // DEL is ignored inside a sequence.
    {"\x1b[\x7f" "2C", "", 12, 10},
    // A byte above 127 ends the sequence and is text.
    {"\x1b[5\xb3" "A", "\xb3" "A", 10, 10},
};

TEST_F(LinuxConsoleTest, BytesThatBreakASequence)
{
    for (const BreakCase& c : BreakCases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        Place(10, 10);
        EXPECT_EQ(Feed(c.input), c.handedOn);
        EXPECT_TRUE(Idle());
        EXPECT_EQ(Term().screen.CursorCol, c.col);
        EXPECT_EQ(Term().screen.CursorRow, c.row);
    }
}

// ---- what the console adds -------------------------------------------------------

struct MotionCase {
    const char* input;
    int col, row, top, bottom; // before
    int endCol, endRow;
};

const MotionCase MotionCases[] = {
    {"\x1b[20G", 5, 5, 1, 24, 20, 5},      // CHA
    {"\x1b[G", 5, 5, 1, 24, 1, 5},
    {"\x1b[0G", 5, 5, 1, 24, 1, 5},
    {"\x1b[200G", 5, 5, 1, 24, 80, 5},
    {"\x1b[20G", 81, 5, 1, 24, 20, 5},
    {"\x1b[33`", 5, 5, 1, 24, 33, 5},      // HPA
    {"\x1b[7d", 5, 5, 1, 24, 5, 7},        // VPA: the row, not bound by the region
    {"\x1b[d", 5, 5, 3, 20, 5, 1},
    {"\x1b[99d", 5, 5, 3, 20, 5, 24},
    {"\x1b[2147483647d", 5, 5, 1, 24, 5, 24},
    {"\x1b[3E", 5, 5, 1, 24, 1, 8},        // CNL: down, first column
    {"\x1b[E", 5, 5, 1, 24, 1, 6},
    {"\x1b[9E", 5, 18, 1, 20, 1, 20},      // ... stops at the region's bottom
    {"\x1b[2F", 5, 5, 1, 24, 1, 3},        // CPL: up, first column
    {"\x1b[9F", 5, 5, 3, 20, 1, 3},        // ... stops at the region's top
    {"\x1b[?5A", 5, 5, 1, 24, 5, 5},       // a private form of a known final: consumed
};

TEST_F(LinuxConsoleTest, MotionTable)
{
    for (const MotionCase& c : MotionCases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        Place(c.col, c.row, c.top, c.bottom);
        EXPECT_EQ(Feed(c.input), "");
        EXPECT_EQ(Term().screen.CursorCol, c.endCol);
        EXPECT_EQ(Term().screen.CursorRow, c.endRow);
        EXPECT_EQ(Term().screen.ScrollTop, c.top);
        EXPECT_EQ(Term().screen.ScrollBottom, c.bottom);
    }
}

struct AttrCase {
    const char* input;
    int32_t fg, bg;
    uint8_t style;
    bool dim, reverse;
};

const AttrCase AttrCases[] = {
    {"\x1b[1;2;4;7m\x1b[22m", 7, 0, StyleUnderline, false, true},
    {"\x1b[1;2;4;7m\x1b[24m", 7, 0, StyleBold, true, true},
    {"\x1b[1;2;4;7m\x1b[27m", 7, 0, StyleBold | StyleUnderline, true, false},
    {"\x1b[1;2;4;7;22;24;27m", 7, 0, 0, false, false},
    {"\x1b[21m", 7, 0, StyleUnderline, false, false},
    {"\x1b[1;4;7;25;28m", 7, 0, StyleBold | StyleUnderline, false, true},
    // The arguments of the 256-colour and direct-colour forms are not
    // attributes of their own (5 and 1 are not blink and bold here).
    {"\x1b[38;5;1m", 7, 0, 0, false, false},
    {"\x1b[48;2;1;2;7;4m", 7, 0, StyleUnderline, false, false},
    {"\x1b[38;5;1;31m", 1, 0, 0, false, false},
    {"\x1b[38;1m", 7, 0, StyleBold, false, false},
    // The default terminal's values act as there.
    {"\x1b[1;31;44m", 1, 4, StyleBold, false, false},
    {"\x1b[31;44m\x1b[m", 7, 0, 0, false, false},
    {"\x1b[31;44;39;49m", 7, 0, 0, false, false},
};

TEST_F(LinuxConsoleTest, AttributeTable)
{
    for (const AttrCase& c : AttrCases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        EXPECT_EQ(Feed(c.input), "");
        const TScreen& s = Term().screen;
        EXPECT_EQ(s.Foreground, c.fg);
        EXPECT_EQ(s.Background, c.bg);
        EXPECT_EQ(s.FontStyle, c.style);
        EXPECT_EQ(s.Dim, c.dim);
        EXPECT_EQ(s.Reverse, c.reverse);
    }
}

TEST_F(LinuxConsoleTest, DeviceAttributesAreAnsweredAsAVt220)
{
    const struct {
        const char* input;
        const char* answer;
    } cases[] = {
        {"\x1b[c", "\x1b[?62c"},         {"\x1b[0c", "\x1b[?62c"}, {"\x1b[>c", "\x1b[>1;10;0c"},
        {"\x1b[>0c", "\x1b[>1;10;0c"},   {"\x1b[1c", ""},          {"\x1b[>1c", ""},
        {"\x1b[=c", ""},                 {"\x1b[?c", ""},          {"\x1b[ c", ""},
        {"\x1b[6n", "\x1b[10;5R"},       {"\x1b[?6n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        Place(5, 10);
        EXPECT_EQ(Feed(c.input), "");
        EXPECT_EQ(TakeAnswer(), c.answer);
    }
}

struct ModeCase {
    const char* input;
    bool cursorKeys, bracketedPaste, autoWrap, insert, cursorShown;
    int32_t mouseMode;
};

const ModeCase ModeCases[] = {
    {"\x1b[?1h", true, false, true, false, true, 0},
    {"\x1b[?1h\x1b[?1l", false, false, true, false, true, 0},
    {"\x1b[?2004h", false, true, true, false, true, 0},
    {"\x1b[?2004h\x1b[?2004l", false, false, true, false, true, 0},
    {"\x1b[?7l", false, false, false, false, true, 0},
    {"\x1b[?7l\x1b[?7h", false, false, true, false, true, 0},
    // Lists, known modes of the default terminal among them, unknown ones skipped.
    {"\x1b[?1;2004;25l", false, false, true, false, false, 0},
    {"\x1b[?1;1049;2004h", true, true, true, false, true, 0},
    {"\x1b[?1000;1006h", false, false, true, false, true, 0x110},
    {"\x1b[4;20h", false, false, true, true, true, 0},
    {"\x1b[4h\x1b[4l", false, false, true, false, true, 0},
    // The keypad modes change nothing here.
    {"\x1b=\x1b>", false, false, true, false, true, 0},
};

TEST_F(LinuxConsoleTest, ModeTable)
{
    for (const ModeCase& c : ModeCases) {
        SCOPED_TRACE(std::string(c.input + 1));
        SetUp();
        EXPECT_EQ(Feed(c.input), "");
        const TConsoleModes& m = Term().console.modes;
        EXPECT_EQ(m.cursorKeys, c.cursorKeys);
        EXPECT_EQ(m.bracketedPaste, c.bracketedPaste);
        EXPECT_EQ(Term().screen.AutoWrap, c.autoWrap);
        EXPECT_EQ(Term().screen.InsertMode, c.insert);
        EXPECT_EQ(Term().screen.CursorEnabled, c.cursorShown);
        EXPECT_EQ(Term().escape.MouseMode, c.mouseMode);
    }
}

// ---- the line-drawing set ----------------------------------------------------------

TEST_F(LinuxConsoleTest, LineDrawingSetTable)
{
    const struct {
        const char* input;
        const char* handedOn;
    } cases[] = {
        {"\x1b(0lqkxmjtuvwn\x1b(Blq", "\xda\xc4\xbf\xb3\xc0\xd9\xc3\xb4\xc1\xc2\xc5lq"},
        {"\x1b)0\x0elqk\x0fx", "\xda\xc4\xbfx"},
        {"\x0elqk\x0f", "lqk"},                       // G1 still ASCII
        {"\x1b)0lqk", "lqk"},                        // G1 designated, G0 in use
        {"\x1b(0ABC09_`af~", "ABC09 \xfe\xb1\xf8\xfa"}, // outside 0x5F..0x7E unchanged
        {"\x1b(0\xb3q", "\xb3\xc4"},                  // bytes above 127 stay
        {"\x1b(0\x1b(Aq", "q"},                       // any other set is ASCII
        // ESC 7 saves the sets with the cursor, ESC 8 brings them back.
        {"\x1b(0\x1b)0\x0e\x1b" "7\x1b(B\x1b)B\x0fq\x1b" "8q\x0fq", "q\xc4\xc4"},
        {"\x1b(0\x1b" "8q", "q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        SetUp();
        EXPECT_EQ(Feed(c.input), c.handedOn);
    }
}

TEST(LinuxConsoleGlyphs, EveryLineDrawingByteBecomesAGlyphOrStays)
{
    // The lines and corners the text layer draws through code page 437.
    const std::string lines = "jklmnqtuvwx";
    const std::string glyphs = "\xd9\xbf\xda\xc0\xc5\xc4\xc3\xb4\xc1\xc2\xb3";
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(SpecialGraphicsByte(uint8_t(lines[i])), uint8_t(glyphs[i])) << lines[i];
    for (int b = 0; b < 256; ++b) {
        const uint8_t g = SpecialGraphicsByte(uint8_t(b));
        if (b < 0x5F || b > 0x7E)
            EXPECT_EQ(g, b);
        else
            EXPECT_TRUE(g == b || g == 0x20 || g >= 0x80) << b;
    }
}

// ---- the switch and the reset --------------------------------------------------------

TEST_F(LinuxConsoleTest, OffTheSequencesAreTextAsBefore)
{
    Term().console.enabled = false;
    const std::string in = "\x1b[?2004h";
    EXPECT_EQ(Feed(in), in);
    EXPECT_FALSE(Term().console.modes.bracketedPaste);
    EXPECT_EQ(Feed("\x1b(0q"), "\x1b(0q");
    EXPECT_EQ(Feed("\x1b[c"), "\x1b[c");
    EXPECT_EQ(TakeAnswer(), "");
}

TEST_F(LinuxConsoleTest, ResetKeepsTheSwitchAndClearsTheModes)
{
    Feed("\x1b[?1;2004h\x1b[?7l\x1b(0\x1b)0\x0e\x1b[5");
    ResetScreenAndInterpreters(Term());
    EXPECT_TRUE(Term().console.enabled);
    const TConsoleModes& m = Term().console.modes;
    EXPECT_FALSE(m.cursorKeys || m.bracketedPaste || m.g0Graphics || m.g1Graphics || m.shiftOut);
    EXPECT_TRUE(Term().screen.AutoWrap);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Feed("Aq"), "Aq");
}

TEST_F(LinuxConsoleTest, FullResetClearsTheScreenAndTheModes)
{
    for (int c = 1; c <= 80; ++c)
        Term().screen.DrawChar(c, 3, 'z');
    Place(10, 10, 3, 20);
    Feed("\x1b[?1;2004h\x1b[?7l\x1b(0\x1b[1;31m");
    EXPECT_EQ(Feed("\x1b" "cq"), "q");
    EXPECT_TRUE(Term().console.enabled);
    EXPECT_FALSE(Term().console.modes.cursorKeys || Term().console.modes.bracketedPaste);
    const State start = {1, 1, 1, 24, 7, 0, 0, false, false, false, true, true, 0};
    EXPECT_EQ(StateNow(), start);
    EXPECT_EQ(ScreenRowTrimmed(3), "");
}

TEST_F(LinuxConsoleTest, DeleteIsIgnoredAsByAVt220)
{
    EXPECT_EQ(Feed("a\x7f" "b"), "ab");
    Term().console.enabled = false;
    EXPECT_EQ(Feed("a\x7f" "b"), "a\x7f" "b");
}

TEST_F(LinuxConsoleTest, ArrowKeysFollowCursorKeyMode)
{
    const struct {
        const char* keys;
        const char* normal;
        const char* application;
    } cases[] = {
        {"\x1b[A", "\x1b[A", "\x1bOA"}, {"\x1b[B", "\x1b[B", "\x1bOB"}, {"\x1b[C", "\x1b[C", "\x1bOC"},
        {"\x1b[D", "\x1b[D", "\x1bOD"}, {"\x1b[5~", "\x1b[5~", "\x1b[5~"}, {"\x7f", "\x7f", "\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys + 1));
        SetUp();
        EXPECT_EQ(CursorKeyBytes(Term(), c.keys), c.normal);
        Feed("\x1b[?1h");
        EXPECT_EQ(CursorKeyBytes(Term(), c.keys), c.application);
        Term().console.enabled = false; // the mode off: as always
        EXPECT_EQ(CursorKeyBytes(Term(), c.keys), c.normal);
    }
}

TEST_F(LinuxConsoleTest, PasteFrameFollowsBracketedPaste)
{
    EXPECT_EQ(PasteOpening(Term()), "");
    Feed("\x1b[?2004h");
    EXPECT_EQ(PasteOpening(Term()), "\x1b[200~");
    EXPECT_EQ(PasteClosing(Term()), "\x1b[201~");
    Feed("\x1b[?2004l");
    EXPECT_EQ(PasteOpening(Term()), "");
    EXPECT_EQ(PasteClosing(Term()), "");
}

// ---- diagnostics --------------------------------------------------------------------------

TEST_F(LinuxConsoleTest, DiagnosticsTracesSayWhatWasUnderstood)
{
    Flags.DiagnosticsMode = 2;
    testing::internal::CaptureStdout();
    Feed("\x1b[?2004h" "\x1b[0%m" "\x1b]0;t\x07" "\x1b(0" "\x1b[5\x18" "\x1b[c" "\x1bPq\x1b\\" "\x1b=" "\x1b[?1;1049h"
         "\x1b[1\x1b[2J");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS: <ESC>[?2004h\n"
              "FAIL: <ESC>[0%m\n"
              "FAIL: <ESC>]0;t\x07\n"
              "PASS: <ESC>(0\n"
              "FAIL: <ESC>[5\x18\n"
              "PASS: <ESC>[c\n"
              "FAIL: <ESC>Pq\n"
              "PASS: <ESC>\\\n"
              "PASS: <ESC>=\n"
              "FAIL: <ESC>[?1;1049h\n" // one mode of the list is not known
              "FAIL: <ESC>[1\n"
              "PASS: <ESC>[2J\n");
    EXPECT_TRUE(Term().console.modes.cursorKeys); // the known mode of that list acted
    Flags.DiagnosticsMode = 0;
    testing::internal::CaptureStdout();
    Feed("\x1b[0%m\x1b[c");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- a random stream ---------------------------------------------------------------------

TEST_F(LinuxConsoleTest, RandomStreamKeepsInvariants)
{
    std::mt19937 rng(20261215);
    const std::string pieces[] = {"\x1b", "[", "]", "P", "?", ">", ";", "1", "7", "2004", "(", ")", "0", "B",
                                  "\x18", "\x1a", "\x07", "\\", "\r", "\n", "\x0e", "\x0f", " ", "%", "x",
                                  "h", "l", "m", "c", "b", "d", "G", "E", "F", "H", "r", "J", "\x7f", "\xc4"};
    for (int i = 0; i < 200000; ++i) {
        for (char ch : pieces[rng() % std::size(pieces)]) {
            const ByteSpan out = FeedEscapeByte(Term(), uint8_t(ch));
            TakeAnswer();
            const TScreen& s = Term().screen;
            ASSERT_GE(s.CursorCol, 1);
            ASSERT_LE(s.CursorCol, 81);
            ASSERT_GE(s.CursorRow, 1);
            ASSERT_LE(s.CursorRow, 24);
            ASSERT_LT(s.ScrollTop, s.ScrollBottom);
            ASSERT_EQ(Term().escape.EscActive, Term().console.seq.state != TConsoleParse::Ground);
            ASSERT_LE(out.size, 1);
        }
    }
    // CAN ends whatever is open.
    Feed("\x18");
    EXPECT_TRUE(Idle());
}

} // namespace
