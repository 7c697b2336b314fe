// The receive dispatcher hands plain bytes straight to PutChar, skipping both
// interpreters. That shortcut must never show: over random streams of text,
// escape sequences and graphics commands, DispatchReceivedByte has to leave
// exactly the pixels, text, cursor, interpreter state and replies that the
// long road (FeedEscapeByte, then FeedGraphicsByte, then PutChar) leaves.
#include "support/screen_fixture.h"

#include "app/receive.h"
#include "base/flags.h"
#include "interp/escape.h"
#include "interp/gfxcommand.h"
#include "interp/gfxlayer.h"
#include "screen/screen.h"
#include "serial/port.h"

#include <QImage>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

namespace {

constexpr uint8_t ENQ = 0x05;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ESC = 0x1B;

// Everything a received byte can change, taken after a whole stream.
struct Outcome {
    QImage text;
    QImage gfx;
    bool gfxVisible = false;
    std::string screenText;
    int32_t col = 0, row = 0, top = 0, bottom = 0, fg = 0, bg = 0, mouse = 0;
    int32_t penX = 0, penY = 0, penWidth = 0;
    uint32_t ink = 0;
    uint8_t style = 0, lastChar = 0, bell = 0;
    bool dim = false, reverse = false, insert = false, cursorOn = false;
    bool escActive = false, gfxActive = false, swallowLf = false;
    std::string escBuffer, gfxBuffer;
    std::string replies;

    // Everything but the two layers' pixels.
    auto State() const
    {
        return std::tie(gfxVisible, screenText, col, row, top, bottom, fg, bg, mouse, penX, penY, penWidth, ink,
                        style, lastChar, bell, dim, reverse, insert, cursorOn, escActive, gfxActive, swallowLf,
                        escBuffer, gfxBuffer, replies);
    }
    bool operator==(const Outcome& o) const { return text == o.text && gfx == o.gfx && State() == o.State(); }
};

// Pixels in which two images differ; -1 when their size or format differs.
int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The rows of a screen text that hold more than blanks, numbered.
std::string NonBlankRows(const std::string& screenText)
{
    std::string out;
    for (int r = 0; r < ScreenRows; ++r) {
        std::string row = screenText.substr(size_t(r * ScreenCols), ScreenCols);
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty())
            out += "\n    " + std::to_string(r + 1) + ": " + testing::PrintToString(row);
    }
    return out;
}

// A failed comparison shows every field but the pixels, which ExpectSame
// counts.
void PrintTo(const Outcome& o, std::ostream* os)
{
    using testing::PrintToString;
    *os << "\n  graphics layer " << (o.gfxVisible ? "shown" : "hidden") << "\n  screen text"
        << NonBlankRows(o.screenText) << "\n  cursor " << o.col << "," << o.row << (o.cursorOn ? " shown" : " hidden")
        << ", region " << o.top << ".." << o.bottom << ", fg " << o.fg << " bg " << o.bg << " style " << int(o.style)
        << " dim " << o.dim << " reverse " << o.reverse << " insert " << o.insert << "\n  mouse mode " << o.mouse
        << ", pen " << o.penX << "," << o.penY << " width " << o.penWidth << " ink " << o.ink << ", last char "
        << int(o.lastChar) << ", bells " << int(o.bell) << "\n  escape " << o.escActive << " "
        << PrintToString(o.escBuffer) << ", graphics " << o.gfxActive << " " << PrintToString(o.gfxBuffer)
        << ", swallow LF " << o.swallowLf << "\n  replies " << PrintToString(o.replies);
}

void LongRoad(uint8_t b)
{
    if (b == ENQ) {
        DispatchReceivedByte(Term(), b); // the answer to ENQ is the dispatcher's own
        return;
    }
    InterpretReceivedByte(Term(), b);
}

std::string Number(std::mt19937& rng, int lo, int hi)
{
    return std::to_string(lo + int(rng() % unsigned(hi - lo + 1)));
}

std::string EscapeSequence(std::mt19937& rng)
{
    const std::string csi = "\x1b[";
    switch (rng() % 16) {
    case 0: return csi + Number(rng, 0, 26) + ";" + Number(rng, 0, 83) + "H";
    case 1: return csi + Number(rng, 0, 30) + "ABCD"[rng() % 4];
    case 2: return csi + Number(rng, 0, 3) + "JK"[rng() % 2];
    case 3: return csi + Number(rng, 0, 5) + "LMPX@"[rng() % 5];
    case 4: return csi + Number(rng, 0, 49) + ";" + Number(rng, 30, 47) + "m";
    case 5: return csi + "0;1;4;2;7m";
    case 6: return csi + Number(rng, 1, 24) + ";" + Number(rng, 1, 24) + "r";
    case 7: return csi + "r";
    case 8: return csi + "4" + "hl"[rng() % 2];
    case 9: return csi + "?25" + "hl"[rng() % 2];
    case 10: return csi + "6n";
    case 11: return std::string("\x1b") + "78DEM"[rng() % 5];
    case 12: return csi + Number(rng, 1, 99) + "z";        // not understood: passed on as text
    case 13: return std::string("\x1b") + char(0x21 + rng() % 94);
    case 14: return "\x1b\x1b[2J";                      // a second ESC rejects the first
    default: return csi + "1;2\x05" + "H";               // ENQ inside a sequence
    }
}

std::string GraphicsCommand(std::mt19937& rng)
{
    auto x = [&] { return Number(rng, -20, 820); };
    auto y = [&] { return Number(rng, -20, 540); };
    std::string body;
    switch (rng() % 12) {
    case 0: body = "L " + x() + " " + y() + " " + x() + " " + y(); break;
    case 1: body = "PLOT " + x() + "," + y(); break;
    case 2: body = "C " + x() + " " + y() + " " + x() + " " + y(); break;
    case 3: body = "I " + Number(rng, 0, 255) + " " + Number(rng, 0, 255) + " " + Number(rng, 0, 255) + " " +
                   Number(rng, 0, 4); break;
    case 4: body = "M " + x() + " " + y(); break;
    case 5: body = "D " + x() + " " + y(); break;
    case 6: body = "A " + x() + " " + y() + " " + x() + " " + y() + " " + Number(rng, 0, 359) + " " +
                   Number(rng, 0, 359); break;
    case 7: body = "S 0 0 799 527 " + Number(rng, -9, 9) + " " + Number(rng, -9, 9); break;
    case 8: body = "?"; break;
    case 9: body = "F " + x() + " " + y(); break;
    case 10: body = "Q 1 2"; break;                     // unknown: passed on as text
    default: body = "L 1.5e1 -3 x 4"; break;             // a bad parameter
    }
    std::string cmd = "\x10" + body + "\r";
    if (rng() % 2)
        cmd += "\n"; // the line feed after a command is swallowed
    return cmd;
}

std::string Text(std::mt19937& rng)
{
    static const char controls[] = {'\r', '\n', '\b', '\t', '\a', '\v', '\f'};
    std::string s;
    switch (rng() % 4) {
    case 0:
        for (int i = 0, n = 1 + int(rng() % 30); i < n; ++i)
            s.push_back(char(0x20 + rng() % 95));
        break;
    case 1: s.push_back(controls[rng() % sizeof controls]); break;
    case 2: s.push_back(char(0x80 + rng() % 128)); break;
    default: s.push_back(char(rng() % 256)); break; // anything, ESC and DLE included
    }
    return s;
}

std::string RandomStream(unsigned seed, size_t length)
{
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < length) {
        const unsigned pick = rng() % 10;
        s += pick < 5 ? Text(rng) : pick < 8 ? EscapeSequence(rng) : GraphicsCommand(rng);
    }
    return s;
}

class FastPath : public ScreenFixture {
protected:
    // Each road starts from a fresh terminal with the link open, so that the
    // replies and the ENQ answer go out and are compared.
    static void Start()
    {
        FreshCore();
        Term().console.enabled = linuxConsole;
        Link.LinkState = LinkOpen;
        Term().screen.LastChar = 0; // no reset clears the last byte shown in the status strip
    }

    // Feeds the stream by one road and takes what it left.
    static Outcome Run(const std::string& stream, bool fast)
    {
        Start();
        Outcome o;
        for (char c : stream) {
            if (fast)
                DispatchReceivedByte(Term(), uint8_t(c));
            else
                LongRoad(uint8_t(c));
            // Taken as they come: no serial thread drains the ring here.
            o.replies += TakeTransmitted();
        }
        o.text = Term().screen.TextCanvas.Compose();
        o.gfx = Term().gfx.GfxCanvas.copy();
        o.gfxVisible = Term().gfx.GfxLayerVisible;
        o.screenText.assign(reinterpret_cast<const char*>(&Term().screen.ScreenText[0][0]), sizeof Term().screen.ScreenText);
        o.col = Term().screen.CursorCol;
        o.row = Term().screen.CursorRow;
        o.top = Term().screen.ScrollTop;
        o.bottom = Term().screen.ScrollBottom;
        o.fg = Term().screen.Foreground;
        o.bg = Term().screen.Background;
        o.mouse = Term().escape.MouseMode;
        o.penX = Term().gfx.GfxPenX;
        o.penY = Term().gfx.GfxPenY;
        o.penWidth = Term().gfx.GfxPenWidth;
        o.ink = Term().gfx.GfxInkColour;
        o.style = Term().screen.FontStyle;
        o.lastChar = Term().screen.LastChar;
        o.bell = Flags.BellPending.load();
        o.dim = Term().screen.Dim;
        o.reverse = Term().screen.Reverse;
        o.insert = Term().screen.InsertMode;
        o.cursorOn = Term().screen.CursorEnabled;
        o.escActive = Term().escape.EscActive;
        o.gfxActive = Term().graphics.GfxActive;
        o.swallowLf = Term().graphics.SwallowLineFeed;
        o.escBuffer = std::string(Term().escape.EscBuffer.View());
        o.gfxBuffer = std::string(Term().graphics.GfxBuffer.View());
        return o;
    }

    static void ExpectSame(const std::string& stream)
    {
        const Outcome fast = Run(stream, true);
        const Outcome slow = Run(stream, false);
        EXPECT_EQ(fast, slow) << "pixels differing in the text layer: " << DifferentPixels(fast.text, slow.text)
                              << ", in the graphics layer: " << DifferentPixels(fast.gfx, slow.gfx);
    }

    void TearDown() override { linuxConsole = false; }

    // Both roads run with the Linux console mode on.
    static inline bool linuxConsole = false;
};

} // namespace

// The places where skipping the interpreters could go wrong: a line feed
// right after a command, sequences and commands interrupted by each other,
// ENQ inside them, unfinished ones at the end of the stream.
TEST_F(FastPath, BordersOfSequencesAndCommandsAgree)
{
    const char* const cases[] = {
        "\x10L 0 0 100 100\r\nafter",
        "\x10P 5 5\r\r\nx",
        "\x10L 1 2\x1b[5;5Hz\r",
        "\x1b[3;\x10P 1 1\rB",
        "\x1b[2\x05;7Hq",
        "\x10?\x05\r\n",
        "\x1b[6n\x1b[12;40H\x1b[6n",
        "abc\x1b",
        "abc\x10L 1",
        "\x1b\x1b\x1b[1mbold",
        "\x10Q\r\n\x10\x10P 3 3\r",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c)));
        ExpectSame(c);
    }
}

TEST_F(FastPath, RandomStreamsAgree)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const std::string stream = RandomStream(seed, 300 + seed * 80);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The stream has to exercise the things it claims to.
        EXPECT_NE(stream.find(char(ESC)), std::string::npos);
        EXPECT_NE(stream.find(char(DLE)), std::string::npos);
        ExpectSame(stream);
        if (HasFatalFailure())
            return;
    }
}

// A stream that does reach both layers and the wire, so agreement above is
// not agreement between two blank screens.
TEST_F(FastPath, RandomStreamsLeaveMarks)
{
    const Outcome o = Run(RandomStream(7, 3000), true);
    EXPECT_NE(o.screenText, std::string(sizeof Term().screen.ScreenText, ' '));
    int inked = 0;
    for (int y = 0; y < o.gfx.height(); ++y)
        for (int x = 0; x < o.gfx.width(); ++x)
            inked += qAlpha(o.gfx.pixel(x, y)) != 0;
    EXPECT_GT(inked, 0);
    EXPECT_FALSE(o.replies.empty());
}

// In the Linux console mode the shortcut must also leave the line-drawing set
// and the shifts to the interpreter.
TEST_F(FastPath, LinuxConsoleModeAgreesToo)
{
    linuxConsole = true;
    const char* const cases[] = {
        "\x1b(0lqk\x1b(Bx",
        "\x1b)0\x0elqk\x0fx\x0eq",
        "\x1b]0;title\x07text\x1bPq\x1b\\more",
        "\x1b[?7l" "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234",
        "ab\x1b[3bc\x1b[5Gd\x1b[3dE",
        "\x1b[1\n2A\x1b[5\x18" "A\x1b[\x10P 1 1\r",
        "a\x7f" "b\x1b" "cc",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c)));
        ExpectSame(c);
    }
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ExpectSame("\x1b(0" + RandomStream(seed, 1500) + "\x1b)0\x0e" + RandomStream(seed + 100, 1500));
        if (HasFatalFailure())
            return;
    }
}
