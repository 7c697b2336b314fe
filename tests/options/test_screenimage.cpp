// The screen as one picture: the graphics layer is blended only over the rows
// it marks as drawn, and the picture must still equal the whole layer blended
// over the whole text layer, whatever was drawn, cleared and scrolled.
#include "support/core.h"

#include "interp/gfxlayer.h"
#include "options/screenimage.h"
#include "screen/textlayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Every cell of the text layer holds a glyph, in colours that change from
// row to row, so a row left out of the blend or blended wrongly shows.
void FillText(TTerminalCore& t)
{
    // Four background colours cycle with row % 4, so neighbouring rows never share one, and the
    // glyph code 0x21 + (row * 7 + col) % 94 stays within 0x21..0x7E and shifts from cell to cell.
    constexpr uint32_t Backs[] = {0x000000, 0x800000, 0x008000, 0xC0C0C0};
    for (int row = 1; row <= ScreenRows; ++row)
        for (int col = 1; col <= ScreenCols; ++col)
            t.screen.TextCanvas.DrawGlyph(col, row, uint8_t(0x21 + (row * 7 + col) % 94), 0xFFFFFF, Backs[row % 4], 0);
}

// The whole graphics layer drawn over the whole text layer.
QImage FullBlend(const TTerminalCore& t)
{
    // The reference picture: the composed text layer with the whole graphics canvas painted over
    // it at the origin by QPainter's default source-over blend, and only when the layer is
    // visible.
    QImage image = t.screen.TextCanvas.Compose();
    if (t.gfx.GfxLayerVisible) {
        QPainter painter(&image);
        painter.drawImage(QPoint(0, 0), t.gfx.GfxCanvas);
    }
    return image;
}

// The first pixel row where the two pictures differ, or -1.
int FirstDifferentRow(const QImage& a, const QImage& b)
{
    // -2 for pictures of different sizes keeps a size mismatch apart from both a row index and the
    // -1 the tests expect.
    if (a.size() != b.size())
        return -2;
    // The scan goes row by row, so a failure names the topmost pixel row that differs.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return y;
    return -1;
}

// Each case pairs a description, printed on failure, with the drawing it applies to a fresh
// graphics layer.
struct BlendCase {
    const char* what;
    std::function<void(TGfxLayer&)> draw;
};

// Sets the ink with the first three GfxInk arguments fixed, so a case only chooses the pen width.
void Ink(TGfxLayer& g, int width)
{
    GfxInk(g, 0, 255, 0, width);
}

TEST(ScreenImageBlend, PictureEqualsTheWholeLayerBlended)
{
    const BlendCase cases[] = {
        {"nothing drawn, layer shown", [](TGfxLayer&) {}},
        {"plots in a few rows, at word edges and the last row",
         [](TGfxLayer& g) {
             // Rows 63, 64 and 65 straddle 64 and 127 sits just before 128, so both sides of those
             // boundaries are drawn; 527 is the last row of the 528-row layer, and x = 10 + y puts
             // each plot in its own column.
             for (int y : {0, 3, 63, 64, 65, 127, 300, 527})
                 GfxPlot(g, 10 + y, y);
         }},
        {"rows close together and far apart",
         [](TGfxLayer& g) {
             // The gaps are 4, 5, 21, 1 and 269 rows, mixing adjacent rows, near ones and a lone
             // distant one.
             for (int y : {100, 104, 109, 130, 131, 400})
                 GfxLine(g, 0, y, 799, y);
         }},
        {"a slanted line, then whole rows of it cleared",
         [](TGfxLayer& g) {
             Ink(g, 3);
             GfxLine(g, 0, 100, 799, 140);
             // Clearing x 0..799 empties rows 110..120 across the full width although the line had
             // passed through them, so those rows hold nothing when the picture is built.
             GfxClearRect(g, 0, 110, 799, 120);
         }},
        {"a line, then part of some rows cleared",
         [](TGfxLayer& g) {
             Ink(g, 5);
             GfxLine(g, 0, 200, 799, 260);
             // Stopping the clear at x = 400 leaves the line's right-hand part in rows 210..230,
             // so those rows are partly drawn and partly empty.
             GfxClearRect(g, 0, 210, 400, 230);
         }},
        {"drawing scrolled up the whole layer",
         [](TGfxLayer& g) {
             GfxLine(g, 0, 300, 799, 340);
             // dy = -30 moves everything up: the line at rows 300..340 ends up at 270..310,
             // leaving its old lower rows empty.
             GfxScroll(g, 0, 0, 799, 527, 0, -30);
         }},
        {"drawing scrolled down off the bottom",
         [](TGfxLayer& g) {
             GfxLine(g, 0, 500, 799, 520);
             GfxPlot(g, 5, 10);
             // dy = +20 moves the plot from row 10 to row 30 and pushes the lower end of the line,
             // rows 500..520, partly past row 527.
             GfxScroll(g, 0, 0, 799, 527, 0, 20);
         }},
        {"a region scrolled sideways and down",
         [](TGfxLayer& g) {
             GfxArc(g, 100, 100, 300, 200, 0, 0);
             GfxScroll(g, 50, 90, 400, 260, 17, 40);
         }},
        {"whole rows scrolled sideways out of the layer",
         [](TGfxLayer& g) {
             GfxLine(g, 700, 50, 799, 60);
             // dx = -800 moves rows 40..70 a full layer width to the left, so the line drawn in
             // them leaves the layer entirely.
             GfxScroll(g, 0, 40, 799, 70, -800, 0);
         }},
        {"a flood fill of the whole layer, then rows cleared",
         [](TGfxLayer& g) {
             // (400, 264) is the middle of the 800 by 528 layer; clearing rows 0..263 afterwards
             // leaves only the lower half filled.
             GfxFill(g, 400, 264);
             GfxClearRect(g, 0, 0, 799, 263);
         }},
        {"a wide pen arc in a sector",
         [](TGfxLayer& g) {
             Ink(g, 9);
             GfxArc(g, 200, 50, 600, 450, 30, 250);
         }},
        {"the layer cleared, then one plot",
         [](TGfxLayer& g) {
             GfxLine(g, 0, 0, 799, 527);
             // GfxClearLayer hides the layer as well as clearing it (see the next test), so the
             // plot after it lands on a hidden layer until GfxShowLayer runs.
             GfxClearLayer(g);
             GfxPlot(g, 400, 333);
         }},
    };
    // Each case starts from a fresh core and a full text layer, so no drawing leaks from one case
    // into the next.
    for (const BlendCase& c : cases) {
        TTerminalCore& t = FreshCore();
        FillText(t);
        c.draw(t.gfx);
        // Showing the layer after drawing makes every case, including the one that clears the
        // layer, compare against a visible graphics layer.
        GfxShowLayer(t.gfx);
        EXPECT_EQ(FirstDifferentRow(ScreenImage(t), FullBlend(t)), -1) << c.what;
    }
}

TEST(ScreenImageBlend, HiddenLayerShowsTheTextAlone)
{
    TTerminalCore& t = FreshCore();
    FillText(t);
    GfxLine(t.gfx, 0, 0, 799, 527);
    GfxShowLayer(t.gfx);
    GfxClearLayer(t.gfx);
    GfxLine(t.gfx, 0, 527, 799, 0);
    // The second line is drawn after the clear, so the layer holds drawing and is still hidden;
    // the picture must show none of it.
    ASSERT_FALSE(t.gfx.GfxLayerVisible);
    EXPECT_EQ(FirstDifferentRow(ScreenImage(t), t.screen.TextCanvas.Compose()), -1);
}

// Many random drawings of the graphics commands, each compared.
TEST(ScreenImageBlend, RandomDrawingsMatchTheWholeBlend)
{
    TTerminalCore& t = FreshCore();
    FillText(t);
    TGfxLayer& g = t.gfx;
    // A fixed seed makes every run draw the same sequence, so a failing round can be reproduced.
    std::mt19937 rng(3);
    // x runs from -50 to 849 and y from -36 to 563, so coordinates fall off every edge of the 800
    // by 528 layer.
    const auto x = [&] { return int32_t(int(rng() % 900) - 50); };
    const auto y = [&] { return int32_t(int(rng() % 600) - 36); };
    for (int round = 0; round < 40; ++round) {
        // From 0 to 5 commands a round, so some rounds compare an unchanged layer.
        for (int i = 0, n = int(rng() % 6); i < n; ++i) {
            switch (rng() % 6) {
            case 0:
                GfxInk(g, int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 2 ? 0 : 255), int32_t(rng() % 6));
                break;
            case 1:
                GfxLine(g, x(), y(), x(), y());
                break;
            case 2:
                // Scroll offsets run from -40 to 39 in each direction.
                GfxScroll(g, x(), y(), x(), y(), int32_t(rng() % 80) - 40, int32_t(rng() % 80) - 40);
                break;
            case 3:
                // x1 is sometimes -1 and x2 is 900, so many clears reach past both side edges.
                GfxClearRect(g, rng() % 2 ? -1 : x(), y(), 900, y());
                break;
            case 4:
                GfxArc(g, x(), y(), x(), y(), int32_t(rng() % 360), int32_t(rng() % 360));
                break;
            default:
                GfxPlot(g, x(), y());
                break;
            }
        }
        GfxShowLayer(g);
        // ASSERT stops at the first bad round, because every later round draws on the same layer
        // and would repeat the failure.
        ASSERT_EQ(FirstDifferentRow(ScreenImage(t), FullBlend(t)), -1) << "round " << round;
    }
}

} // namespace
