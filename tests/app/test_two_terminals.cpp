// Two terminals in one process, fed interleaved byte by byte: each keeps its
// own screen, cursor, attributes, modes, sequence or command half received,
// graphics layer, answers and colours.
#include "base/gccquirks.h"
#include "support/core.h"

#include "app/receive.h"
#include "colour/colourvalue.h"
#include "colour/palette.h"
#include "options/display.h"
#include "serial/port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each terminal lives on the heap behind the pointer; stream holds the bytes to feed it and
// answers collects what it transmitted.
struct Fed {
    std::unique_ptr<Terminal> terminal = std::make_unique<Terminal>();
    std::string stream;
    std::string answers;
};

// The two font sizes give layers of different pixel sizes, so the size answers tell the terminals
// apart; the layers are set up before the core reset.
void StartWithFont(Terminal& t, int fontPixels)
{
    QFont font = DesignScreenFont();
    font.setPixelSize(fontPixels);
    SetupLayers(t, font);
    ResetTerminalCore(t);
}

std::string SizeAnswer(const Terminal& t)
{
    return std::to_string(t.screen.PixelWidth()) + ", " + std::to_string(t.screen.PixelHeight()) + "\r";
}

std::string Row(const Terminal& t, int r)
{
    std::string row(reinterpret_cast<const char*>(t.screen.ScreenText[r - 1]), ScreenCols);
    // Trailing spaces are cut; on an all-blank row find_last_not_of returns npos, which plus one
    // wraps to 0 and empties the string.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// GCC 12 false positive on the expected rows, see base/gccquirks.h.
KESTRIX_GCC_STRING_COPY_BEGIN
TEST(TwoTerminals, InterleavedStreamsStayApart)
{
    Fed a;
    Fed b;
    StartWithFont(*a.terminal, 16);
    StartWithFont(*b.terminal, 24);
    ASSERT_NE(SizeAnswer(*a.terminal), SizeAnswer(*b.terminal)) << "the size answers must tell the two apart";
    // Link is one global shared by both terminals, and the answers go out only while it is open.
    Link.LinkState = LinkOpen;
    a.stream = "Hello\x1b[31m\x1b[5;10H\x1b[6n\x10LINE 0 0 50 50\r\x05\x10?\r\x1b[4h";
    b.stream = "\x1b[2J\x1b[20;70HWorld\x1b[?25l\x1b[6n\x10PLOT 40 5\r\x10?\r\x1b[?1000h";

    // Taking the transmitted bytes right after each byte puts every answer on the terminal that
    // produced it.
    for (size_t i = 0; i < std::max(a.stream.size(), b.stream.size()); ++i) {
        for (Fed* f : {&a, &b}) {
            if (i >= f->stream.size())
                continue;
            DispatchReceivedByte(*f->terminal, uint8_t(f->stream[i]));
            f->answers += TakeTransmitted();
        }
    }

    const Terminal& ta = *a.terminal;
    const Terminal& tb = *b.terminal;
    EXPECT_EQ(a.answers, "\x1b[5;10R\x06" + SizeAnswer(ta));
    // The cursor query of b answers column 75 because World, written from column 70, left the
    // cursor five columns on.
    EXPECT_EQ(b.answers, "\x1b[20;75R" + SizeAnswer(tb));

    EXPECT_EQ(Row(ta, 1), "Hello");
    EXPECT_EQ(Row(ta, 20), "");
    EXPECT_EQ(Row(tb, 1), "");
    // Row 20 keeps its 69 leading spaces before World at column 70, since Row cuts only trailing
    // spaces.
    EXPECT_EQ(Row(tb, 20), std::string(69, ' ') + "World");
    EXPECT_EQ(ta.screen.CursorRow, 5);
    EXPECT_EQ(ta.screen.CursorCol, 10);
    EXPECT_EQ(tb.screen.CursorRow, 20);
    EXPECT_EQ(tb.screen.CursorCol, 75);
    EXPECT_EQ(ta.screen.Foreground, 1);
    EXPECT_EQ(tb.screen.Foreground, 7);
    EXPECT_TRUE(ta.screen.CursorEnabled);
    EXPECT_FALSE(tb.screen.CursorEnabled);
    EXPECT_TRUE(ta.screen.InsertMode);
    EXPECT_FALSE(tb.screen.InsertMode);
    EXPECT_EQ(ta.escape.MouseMode, 0);
    EXPECT_EQ(tb.escape.MouseMode, 0x10);

    Terminal& ga = *a.terminal;
    Terminal& gb = *b.terminal;
    // Point 25,25 lies on the line a draws from 0,0 to 50,50 and 40,5 is the point b plots; each
    // shows only in its own layer.
    EXPECT_EQ(GfxPixel(ga.gfx, 25, 25), clRed);
    EXPECT_EQ(GfxPixel(gb.gfx, 25, 25), clBlack);
    EXPECT_EQ(GfxPixel(gb.gfx, 40, 5), clRed);
    EXPECT_EQ(GfxPixel(ga.gfx, 40, 5), clBlack);
    EXPECT_EQ(ga.gfx.GfxCanvas.size(), QSize(int(ta.screen.PixelWidth()), int(ta.screen.PixelHeight())));
    EXPECT_EQ(gb.gfx.GfxCanvas.size(), QSize(int(tb.screen.PixelWidth()), int(tb.screen.PixelHeight())));

    // A sequence half received in one terminal does not swallow the other's text.
    DispatchReceivedByte(ga, 0x1b);
    DispatchReceivedByte(ga, '[');
    // b receives a carriage return and line feed, moving from row 20 to the start of row 21, while
    // a still holds ESC [ as a sequence in progress.
    for (char c : std::string("\r\nnext"))
        DispatchReceivedByte(gb, uint8_t(c));
    EXPECT_TRUE(ga.escape.EscActive);
    EXPECT_FALSE(gb.escape.EscActive);
    EXPECT_EQ(Row(tb, 21), "next");
    Link.LinkState = LinkNone;
}
KESTRIX_GCC_STRING_COPY_END

void FeedInterleaved(Terminal& a, Terminal& b, const std::string& bytes)
{
    for (char c : bytes) {
        DispatchReceivedByte(a, uint8_t(c));
        DispatchReceivedByte(b, uint8_t(c));
    }
}

TEST(TwoTerminals, PalettesAndColourChoicesStayApart)
{
    Fed a;
    Fed b;
    StartWithFont(*a.terminal, 16);
    StartWithFont(*b.terminal, 16);
    Terminal& ta = *a.terminal;
    Terminal& tb = *b.terminal;
    // A distinct entry in each palette shows which terminal's colours a cell is painted from.
    ta.screen.Colours.Palette[4] = 0x112233;
    tb.screen.Colours.Palette[12] = 0x445566;
    // "bright #2" draws a coloured background from the normal half of the
    // palette; "Yellow" is the text colour after an attribute reset.
    ChooseDimming(tb.screen.Colours, 2);
    // After these choices b paints background 44 from entry 12 and sets its text colour back to 3
    // on an attribute reset, as the checks below show.
    ASSERT_TRUE(ChooseFontColour(tb.screen.Colours, 3));
    // The black/white swap of one terminal leaves the other's entries alone.
    ASSERT_TRUE(ChooseFontColour(ta.screen.Colours, 8));

    // The single space is painted in background 44, so the text canvas pixel at 1,1 carries that
    // background; the 0m then resets the attributes.
    FeedInterleaved(ta, tb, "\x1b[44m \x1b[0m");

    EXPECT_EQ(ta.screen.TextCanvas.Pixel(1, 1), 0x112233u);
    EXPECT_EQ(tb.screen.TextCanvas.Pixel(1, 1), 0x445566u);
    EXPECT_EQ(ta.screen.Foreground, 7);
    EXPECT_EQ(tb.screen.Foreground, 3);
    // The black/white swap of a turned its entry 0 into the complement of the default; entry 0 of
    // b, and the entry each terminal changed in the other, stay default.
    EXPECT_EQ(ta.screen.Colours.Palette[0], 0xFFFFFFu - DefaultPalette[0]);
    EXPECT_EQ(tb.screen.Colours.Palette[0], DefaultPalette[0]);
    EXPECT_EQ(ta.screen.Colours.Palette[12], DefaultPalette[12]);
    EXPECT_EQ(tb.screen.Colours.Palette[4], DefaultPalette[4]);
    // A full reset of one terminal puts back its own colours only.
    ResetTerminalCore(ta);
    EXPECT_EQ(ta.screen.Colours.Palette[4], DefaultPalette[4]);
    EXPECT_EQ(tb.screen.Colours.Palette[12], 0x445566u);
    EXPECT_EQ(tb.screen.Colours.DimChoice, 2);
}

} // namespace
