// The graphics command interpreter: tables of command bytes against what they
// do to the layer (pixels, pen position, ink) and what they hand on, the line
// feeds after a command, the size report, the traces, the length limit and
// hostile numbers.
#include "support/core.h"

#include "base/flags.h"
#include "interp/gfxcommand.h"
#include "interp/gfxlayer.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// DLE opens a graphics command and CR closes it, the framing that Command builds.
constexpr char DLE = '\x10';
// The ink a fresh core draws with before any INK command, as the pixel checks below expect.
constexpr uint32_t Red = 0x0000FF;

// Everything FeedGraphicsByte hands on for a string of bytes, in order.
std::string Feed(const std::string& bytes)
{
    return HandedOn(FeedGraphicsByte, bytes);
}

std::string Command(const std::string& body)
{
    return DLE + body + "\r";
}

int CountDrawn()
{
    int n = 0;
    // CountDrawn scans the canvas at its current size, so it follows whatever layer size SetUp or
    // a test has set.
    for (int y = 0; y < Term().gfx.GfxCanvas.height(); ++y)
        for (int x = 0; x < Term().gfx.GfxCanvas.width(); ++x)
            n += GfxPixel(Term().gfx, x, y) != 0 ? 1 : 0;
    return n;
}

class GfxCommandTest : public ::testing::Test {
protected:
    // The pixel tables below are for a cell of 8 x 16: a layer of 640 x 384.
    void SetUp() override
    {
        FreshCore();
        // With 8 x 16 cells the layer is 640 x 384, the size the size report and the full-layer
        // CLEAR, FILL and SCROLL rows rely on.
        UseCellSize(8, 16);
    }
};

struct Accepted {
    const char* body; // between DLE and CR
    std::function<void()> check;
};

void PenAt(int32_t x, int32_t y)
{
    EXPECT_EQ(Term().gfx.GfxPenX, x);
    EXPECT_EQ(Term().gfx.GfxPenY, y);
}

void SameLineAsLine10To200()
{
    PenAt(100, 200);
    EXPECT_EQ(GfxPixel(Term().gfx, 10, 20), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 100, 200), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 55, 110), Red);
    // From (10,20) to (100,200) the longer span is 180 rows, so the line has 181 pixels; (55,110)
    // is its midpoint.
    EXPECT_EQ(CountDrawn(), 181);
}

// Low 32 bits of a 64-bit value, as the interpreter stores a parameter.
int32_t Low32(int64_t v)
{
    // Going through uint64_t keeps the conversion of negative values well defined; for example,
    // 10000000000 keeps its low 32 bits, 1410065408.
    return int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu));
}

TEST_F(GfxCommandTest, AcceptedFormsCarryOutTheirPrimitive)
{
    // Parameters are cut toward zero and kept as the low 32 bits of a 64-bit value: 4294967297
    // becomes 1, 9223372036854775807 becomes -1 and -9223372036854775808 becomes 0. Keywords match
    // in any case, either as the full word or as the first letter, and any run of spaces, commas,
    // semicolons, tabs or control bytes separates parameters.
    const std::vector<Accepted> table = {
        {"LINE 10,20,100,200", SameLineAsLine10To200},
        {"l 10 20 100 200", SameLineAsLine10To200},
        {"Line;10;20;100;200", SameLineAsLine10To200},
        {"lInE\t10 ,; 20\x01\x02" "100,200,", SameLineAsLine10To200},
        {" ,;LINE 10 20 100 200 ;, ", SameLineAsLine10To200},
        {"L\x10" "10 20 100 200", SameLineAsLine10To200}, // a second DLE separates
        {"LINE 10 20 100 200 7 8 9", SameLineAsLine10To200}, // surplus ignored
        {"LINE 1.9 2.9 -1.9 3",
         [] {
             // 1.9, 2.9 and -1.9 are cut to 1, 2 and -1, so the line runs from (1,2) to (-1,3),
             // and only its two pixels with x >= 0 land on the layer.
             PenAt(-1, 3);
             EXPECT_EQ(GfxPixel(Term().gfx, 1, 2), Red);
             EXPECT_EQ(CountDrawn(), 2);
         }},
        {"M -5 -7", [] { PenAt(-5, -7); }},
        {"M-5 -7", [] { PenAt(-5, -7); }},
        {"moveto+5 +7", [] { PenAt(5, 7); }},
        {"MoveTo-5,-7", [] { PenAt(-5, -7); }},
        {"M +1.99 -1.99", [] { PenAt(1, -1); }},
        {"M 1e3 25E-1", [] { PenAt(1000, 2); }},
        {"M .5e1 7.", [] { PenAt(5, 7); }},
        {"M 4294967297 -4294967297", [] { PenAt(1, -1); }},
        {"M 9223372036854775807 -9223372036854775808", [] { PenAt(-1, 0); }},
        {"M 9223372036854775807.999 00000000000000000000000000042", [] { PenAt(-1, 42); }},
        {"M 123456789012345678.9e-10 1e-999999999999999999999",
         [] { PenAt(12345678, 0); }},
        {"M 0.000000000000000000000000000001e40 99999999999999999999e-5",
         [] { PenAt(Low32(10000000000), Low32(999999999999999)); }},
        {"DRAWTO 10 0",
         [] {
             PenAt(10, 0);
             // DRAWTO starts at the pen, at (0,0), and draws to (10,0): 11 pixels, both ends
             // included.
             EXPECT_EQ(CountDrawn(), 11);
         }},
        {"d 0 3",
         [] {
             PenAt(0, 3);
             EXPECT_EQ(CountDrawn(), 4);
         }},
        {"PLOT 10 11",
         [] {
             EXPECT_EQ(GfxPixel(Term().gfx, 10, 11), Red);
             EXPECT_EQ(CountDrawn(), 1);
             // PLOT leaves the pen where it was.
             PenAt(0, 0);
         }},
        {"p -1 0", [] { EXPECT_EQ(CountDrawn(), 0); }},
        {"INK 300 -5 128 3",
         [] {
             // 300 and -5 end up as 255 and 0. The first value goes in the low byte and the third
             // in bits 16-23, so 128 gives 0x8000FF. The width takes the fourth value as given,
             // even a negative one.
             EXPECT_EQ(Term().gfx.GfxInkColour, 0x8000FFu);
             EXPECT_EQ(Term().gfx.GfxPenWidth, 3);
         }},
        {"i 1.5e2 0 0 -2",
         [] {
             EXPECT_EQ(Term().gfx.GfxInkColour, 150u);
             EXPECT_EQ(Term().gfx.GfxPenWidth, -2);
         }},
        {"CLEAR 0 0 639 383", [] { EXPECT_EQ(CountDrawn(), 0); }},
        {"ARC 0 0 100 100 0 90",
         [] {
             EXPECT_EQ(GfxPixel(Term().gfx, 50, 0), Red);
             EXPECT_EQ(GfxPixel(Term().gfx, 100, 50), Red);
             // The arc from 0 to 90 covers (50,0) and (100,50) but not (0,50); the reversed arc
             // below covers (0,50).
             EXPECT_EQ(GfxPixel(Term().gfx, 0, 50), 0u);
         }},
        {"a 0 0 100 100 90 0",
         [] {
             EXPECT_EQ(GfxPixel(Term().gfx, 0, 50), Red);
             EXPECT_EQ(GfxPixel(Term().gfx, 50, 100), Red);
         }},
        {"FILL 5 5", [] { EXPECT_EQ(CountDrawn(), 640 * 384); }},
        {"Scroll 0 0 639 383 0 -16", [] { EXPECT_EQ(CountDrawn(), 0); }},
        {"?", [] { EXPECT_EQ(CountDrawn(), 0); }},
        {"? 1 2", [] { EXPECT_EQ(CountDrawn(), 0); }},
    };
    for (const Accepted& row : table) {
        // SetUp runs again for each row, so every command starts from a fresh core with the pen at
        // (0,0) and an empty layer.
        SetUp();
        const std::string cmd = Command(row.body);
        SCOPED_TRACE(row.body);
        EXPECT_EQ(Feed(cmd), "");
        row.check();
        // After an executed command, the layer is shown, collection has stopped with an empty
        // buffer, and the line feeds that follow will be swallowed.
        EXPECT_TRUE(Term().gfx.GfxLayerVisible);
        EXPECT_FALSE(Term().graphics.GfxActive);
        EXPECT_EQ(Term().graphics.GfxBuffer.len, 0);
        EXPECT_TRUE(Term().graphics.SwallowLineFeed);
    }
}

TEST_F(GfxCommandTest, ClearAndScrollCommandsWorkOnTheWholeLayer)
{
    // FILL from (0,0) colours the whole empty layer, so the CLEAR below has every pixel to remove.
    Feed(Command("FILL 0 0"));
    Feed(Command("C 0 0 639 383"));
    EXPECT_EQ(CountDrawn(), 0);
    Feed(Command("I 0 255 0 1"));
    Feed(Command("LINE 0 20 639 20"));
    Feed(Command("SCROLL 0 0 639 383 0 -16"));
    // Scrolling by -16 moves row 20 to row 4, and the line's 640 pixels are all that remain.
    EXPECT_EQ(GfxPixel(Term().gfx, 0, 4), 0x00FF00u);
    EXPECT_EQ(GfxPixel(Term().gfx, 639, 4), 0x00FF00u);
    EXPECT_EQ(CountDrawn(), 640);
}

TEST_F(GfxCommandTest, BlackInkErasesAlongTheLine)
{
    Feed(Command("FILL 0 0"));
    Feed(Command("INK 0 0 0 1"));
    Feed(Command("LINE 0 0 100 100"));
    EXPECT_EQ(GfxPixel(Term().gfx, 50, 50), 0u);
    // The line from (0,0) to (100,100) covers 101 pixels, and black ink makes them transparent.
    EXPECT_EQ(CountDrawn(), 640 * 384 - 101);
}

TEST_F(GfxCommandTest, RejectedFormsAreHandedOnWhole)
{
    // Each body fails to parse as a whole. The reasons include too few parameters, an unknown
    // keyword, a sign with no digits, hex digits or suffixes, infinities, NaN, a bad exponent, or
    // a value outside the 64-bit range such as 9223372036854775808 or 1e19.
    const char* table[] = {
        "PLOT 10",
        "CIRCLE 5 5 5",
        "",
        ",;,",
        "M-5-7",
        "M",
        "m",
        "?x",
        "X 1 2",
        "LINEX 1 2 3 4",
        "-5 3",
        "+5 3",
        "M 0x10 5",
        "M 0X10 5",
        "M 10h 5",
        "M inf 5",
        "M -INF 5",
        "M nan 5",
        "M infinity 5",
        "M 1e 5",
        "M 1e+ 5",
        "M e5 5",
        "M 5-7 1",
        "M ++5 1",
        "M - 1",
        "M . 1",
        "M 1.2.3 4",
        "M 1_000 4",
        "M 9223372036854775808 0",
        "M -9223372036854775809 0",
        "M 12345678901234567890 0",
        "M 1e19 0",
        "M 0.00001e24 0",
        "M 1e999999999999999999999 0",
        "M -1E400 0",
        "M 99999999999999999999999999999999999999999999999999 0",
        "INK 1 2 3",
        "ARC 1 2 3 4 5",
        "S 1 2 3 4 5 x",
    };
    for (const char* body : table) {
        SetUp();
        // Moving the pen first lets PenAt(3, 4) show that a rejected command leaves it untouched.
        GfxMoveTo(Term().gfx, 3, 4);
        const std::string cmd = Command(body);
        SCOPED_TRACE(body);
        // A rejected command is handed on byte for byte, DLE and CR included.
        EXPECT_EQ(Feed(cmd), cmd);
        PenAt(3, 4);
        EXPECT_EQ(CountDrawn(), 0);
        EXPECT_FALSE(Term().gfx.GfxLayerVisible);
        EXPECT_FALSE(Term().graphics.GfxActive);
        EXPECT_FALSE(Term().graphics.SwallowLineFeed);
        EXPECT_EQ(Term().graphics.GfxBuffer.len, 0);
    }
}

TEST_F(GfxCommandTest, ARejectedCommandDrawsNothingEvenWithGoodParametersFirst)
{
    // The first three parameters parse, but nan rejects the whole command, so no part of the line
    // is drawn and the pen stays at (0,0).
    const std::string cmd = Command("LINE 0 0 100 nan");
    EXPECT_EQ(Feed(cmd), cmd);
    EXPECT_EQ(CountDrawn(), 0);
    PenAt(0, 0);
}

TEST_F(GfxCommandTest, LineFeedsAfterAnExecutedCommandAreSwallowed)
{
    EXPECT_EQ(Feed(Command("LINE 10,20,100,200") + "\n\n"), "");
    // The swallowing state lasts across calls until some other byte arrives.
    EXPECT_EQ(Feed("\n"), "") << "still swallowed in a later call";
    // A byte other than a line feed ends the swallowing, so the line feed after it passes.
    EXPECT_EQ(Feed("A\n"), "A\n");
    // The extra CR after the command's own CR is handed on and ends the swallowing, so the line
    // feed passes too.
    EXPECT_EQ(Feed(Command("P 1 1") + "\r\n"), "\r\n");
    const std::string rejected = Command("PLOT 10");
    // A rejected command does not start swallowing, so its line feed is handed on.
    EXPECT_EQ(Feed(rejected + "\n"), rejected + "\n");
}

TEST_F(GfxCommandTest, TextAroundACommandPassesThrough)
{
    EXPECT_EQ(Feed("AB" + Command("P 1 1") + "CD"), "ABCD");
    EXPECT_EQ(GfxPixel(Term().gfx, 1, 1), Red);
    // The literal has 9 visible bytes, so the length 10 takes in its terminating NUL, and a zero
    // byte must pass through unchanged too.
    EXPECT_EQ(Feed(std::string("x\ty\x1b[0m\r\n", 10)), std::string("x\ty\x1b[0m\r\n", 10));
}

// The interpreter only answers; whether the answer may go out is the reply
// path's rule (tests/app/test_receive.cpp).
TEST_F(GfxCommandTest, SizeReportIsTheAnswer)
{
    EXPECT_EQ(Feed(Command("?")), "");
    // The report gives the layer width and height in pixels. With 10 x 22 cells below it becomes
    // 800, 528, so it follows the current cell size.
    EXPECT_EQ(TakeAnswer(), "640, 384\r");
    // The interpreter transmits nothing itself; the answer is only available through TakeAnswer.
    EXPECT_EQ(Transmitted(), "");
    EXPECT_TRUE(Term().graphics.SwallowLineFeed);
    UseCellSize(10, 22);
    Feed(Command("?"));
    EXPECT_EQ(TakeAnswer(), "800, 528\r");
}

TEST_F(GfxCommandTest, DiagnosticsTracesPassAndFail)
{
    // Mode 2 prints one PASS or FAIL line per command, with DLE written as <DLE>; modes 0 and 1
    // print nothing.
    Flags.DiagnosticsMode.store(2);
    testing::internal::CaptureStdout();
    Feed(Command("P 1 2"));
    Feed(Command("PLOT 10"));
    Feed(Command(""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PASS: <DLE>P 1 2\nFAIL: <DLE>PLOT 10\nFAIL: <DLE>\n");
    for (int mode : {0, 1}) {
        Flags.DiagnosticsMode.store(mode);
        testing::internal::CaptureStdout();
        Feed(Command("P 1 2"));
        Feed(Command("PLOT 10"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << mode;
    }
}

TEST_F(GfxCommandTest, CommandsAreLimitedTo250Bytes)
{
    // 250 bytes with DLE and CR: executed.
    std::string body = "M 1 2";
    // "M 1 2" padded to 248 bytes, plus DLE and CR, is exactly the 250-byte limit.
    body.resize(248, ' ');
    EXPECT_EQ(Feed(Command(body)), "");
    PenAt(1, 2);
    // DLE and 249 more bytes: still collecting; the 251st rejects all of it.
    std::string longer(1, DLE);
    longer += "M 3 4";
    // DLE plus 249 bytes fills all 250 bytes without a closing CR, so the interpreter keeps
    // collecting.
    longer.resize(250, ' ');
    EXPECT_EQ(Feed(longer), "");
    EXPECT_TRUE(Term().graphics.GfxActive);
    EXPECT_EQ(Term().graphics.GfxBuffer.len, 250);
    // The CR would be byte 251, so all 250 collected bytes and the CR are handed back, and nothing
    // is executed.
    const std::string out = Feed("\r");
    EXPECT_EQ(out.size(), 251u);
    EXPECT_EQ(out, longer + "\r");
    EXPECT_FALSE(Term().graphics.GfxActive);
    PenAt(1, 2);
    // After the rejection the interpreter is idle again, so plain text passes straight through.
    EXPECT_EQ(Feed("Z"), "Z");
}

TEST_F(GfxCommandTest, CommandWithoutItsCrWaitsAndADleRestartsNothing)
{
    EXPECT_EQ(Feed(std::string(1, DLE) + "P 5"), "");
    // A DLE in the middle of a command acts as a separator instead of starting a new command, so "
    // 6\r" completes "P 5 6".
    EXPECT_EQ(Feed(std::string(1, DLE)), "");
    EXPECT_EQ(Feed(" 6\r"), "");
    EXPECT_EQ(GfxPixel(Term().gfx, 5, 6), Red);
}

TEST_F(GfxCommandTest, DecimalConversionUsesTheGivenSeparatorOnly)
{
    struct Case {
        const char* text;
        const char* separator;
        bool ok;
        int32_t value;
    } cases[] = {
        {"1.5", ".", true, 1},
        {"-1.5", ".", true, -1},
        {"1,5", ",", true, 1},
        {"-7,9e1", ",", true, -79},
        {"1.5", ",", false, 0},
        {"3\xd9\xab" "9", "\xd9\xab", true, 3},
        {"3.9", "\xd9\xab", false, 0},
        {"", ".", false, 0},
        {"+", ".", false, 0},
        {"2147483648", ".", true, INT32_MIN},
        {"-2147483649", ".", true, INT32_MAX},
        {" 5", ".", false, 0},
        {"5 ", ".", false, 0},
    };
    // Only the given separator counts as a decimal point, and it may span several bytes. The
    // fraction is cut toward zero, values wrap to 32 bits (2147483648 becomes INT32_MIN), and
    // leading or trailing spaces fail.
    for (const Case& c : cases) {
        // v is preset but checked only on success, so these cases do not fix what a failed
        // conversion leaves in it.
        int32_t v = 12345;
        EXPECT_EQ(GfxDecimalParamWith(c.text, c.separator, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int32_t v = 0;
    EXPECT_TRUE(GfxDecimalParam("12", v));
    EXPECT_EQ(v, 12);
}

// Random commands built from keywords, separators and hostile numbers on a
// small layer: each is either executed (nothing handed on) or handed on whole,
// and nothing is left collecting.
TEST_F(GfxCommandTest, RandomCommandsAreExecutedOrHandedOnWhole)
{
    // A 64 x 48 layer keeps 3000 commands cheap and puts values such as 64 and -64 just off its
    // edges.
    SetupGfxLayer(Term().gfx, 64, 48);
    const std::vector<std::string> words = {"C", "I", "L", "P", "A", "F", "M", "D", "S", "?", "line", "ARC", "Fill",
                                            "SCROLL", "ink", "q", "", "-", "+"};
    const std::vector<std::string> numbers = {"0", "1", "-1", "30", "63", "64", "-64", "2147483647", "-2147483648",
                                              "4294967295", "1e9", "-1e9", "1e300", "nan", "0x7f", "2.5", "-0.5",
                                              "9223372036854775807", "1e-5", "100000", "-100000", "255", "300"};
    const std::vector<std::string> separators = {" ", ",", ";", "\t", ", ", "\x01"};
    std::mt19937 rng(12345);
    auto pick = [&rng](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    int executed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string body = pick(words);
        const int n = int(rng() % 8);
        for (int k = 0; k < n; ++k)
            body += pick(separators) + pick(numbers);
        const std::string cmd = Command(body);
        const std::string out = Feed(cmd);
        // ASSERT stops at the first body that is neither executed nor handed on whole, so the
        // failing body is the one reported.
        ASSERT_TRUE(out.empty() || out == cmd) << body;
        ASSERT_FALSE(Term().graphics.GfxActive) << body;
        executed += out.empty() ? 1 : 0;
    }
    // Together with the bound below, this makes sure both outcomes occur often: at least 300
    // commands executed and at least 300 handed on.
    EXPECT_GT(executed, 300);
    EXPECT_LT(executed, 2700);
}

} // namespace
