// Clearing the whole graphics layer touches only the rows something was drawn
// on: after any mix of primitives, scrolls and partial clears, it must still
// leave every pixel transparent. The rows the layer leaves unmarked are
// never blended over the text, so each of them must be transparent after
// every primitive, clears and scrolls of whole rows included.
#include "interp/gfxlayer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Randomized and table-driven tests of the graphics layer's row marking. Random sequences of
// primitives, whole-row clears and whole-row scrolls run on a W x H layer, and after each step
// every row that GfxNextRow reports as unmarked is checked to hold no drawn pixel. A table test
// checks which 10-pixel cell rows GfxDrawnCellRows reports after plots, lines, clears and a scroll
// on a 240-row layer. A third test draws random rounds, shows the layer, and checks that
// GfxClearLayer leaves no drawn pixel and hides the layer. Fixed seeds make any failing step
// repeat exactly.
constexpr int W = 320;
constexpr int H = 200;

// Counts drawn pixels by a full scan that ignores the row marks, so it checks the marks instead of
// relying on them.
int DrawnPixels(TGfxLayer& layer)
{
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            n += GfxPixel(layer, x, y) != 0;
    return n;
}

void RandomPrimitive(TGfxLayer& layer, std::mt19937& rng)
{
    // Coordinates run from -20 to size+19, so some fall off each edge and the primitives' clipping
    // gets exercised; coord(W) with W 320 gives -20..339.
    const auto coord = [&](int size) { return int32_t(int(rng() % unsigned(size + 40)) - 20); };
    switch (rng() % 7) {
    case 0:
        GfxInk(layer, int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 5));
        break;
    case 1:
        GfxLine(layer, coord(W), coord(H), coord(W), coord(H));
        break;
    case 2:
        GfxArc(layer, coord(W), coord(H), coord(W), coord(H), int32_t(rng() % 360), int32_t(rng() % 360));
        break;
    case 3:
        GfxFill(layer, int32_t(rng() % W), int32_t(rng() % H));
        break;
    case 4:
        GfxPlot(layer, coord(W), coord(H));
        break;
    case 5:
        // coord(40) is -20..59, so the two shifts range from -40 to 39.
        GfxScroll(layer, coord(W), coord(H), coord(W), coord(H), coord(40) - 20, coord(40) - 20);
        break;
    default:
        GfxClearRect(layer, coord(W), coord(H), coord(W), coord(H));
        break;
    }
}

// Besides the primitives, clears and scrolls that span whole rows, which are
// the ones that unmark rows.
void RandomPrimitiveOrWholeRows(TGfxLayer& layer, std::mt19937& rng)
{
    const auto row = [&] { return int32_t(int(rng() % unsigned(H + 40)) - 20); };
    switch (rng() % 10) {
    case 0:
        // x runs from -3 to W+3, past both edges, so every row between the two chosen rows is
        // cleared whole.
        GfxClearRect(layer, -3, row(), W + 3, row());
        break;
    case 1:
        GfxScroll(layer, 0, row(), W - 1, row(), 0, int32_t(rng() % 60) - 30);
        break;
    case 2:
        // Reaches 10 pixels past both edges with a horizontal shift of up to 200, so whole rows
        // move while their content slides sideways.
        GfxScroll(layer, -10, row(), W + 10, row(), int32_t(rng() % 400) - 200, int32_t(rng() % 20) - 10);
        break;
    default:
        RandomPrimitive(layer, rng);
        break;
    }
}

// The first unmarked row holding a drawn pixel, or -1.
int UnmarkedDrawnRow(TGfxLayer& layer)
{
    // Called with false, GfxNextRow yields the next unmarked row at or after its start, or a value
    // of at least H when none is left, which ends the loop.
    for (int y = GfxNextRow(layer, 0, false); y < H; y = GfxNextRow(layer, y + 1, false))
        for (int x = 0; x < W; ++x)
            if (GfxPixel(layer, x, y) != 0)
                return y;
    return -1;
}

TEST(GfxLayerClear, RowsLeftUnmarkedAreTransparentAfterAnyDrawing)
{
    TGfxLayer layer;
    SetupGfxLayer(layer, W, H);
    std::mt19937 rng(5);
    int unmarkedAfterDrawing = 0;
    for (int step = 0; step < 1500; ++step) {
        RandomPrimitiveOrWholeRows(layer, rng);
        ASSERT_EQ(UnmarkedDrawnRow(layer), -1) << "step " << step;
        // Counts the steps where something is drawn and some row is still unmarked; only on such
        // steps does the assertion above test anything.
        unmarkedAfterDrawing += DrawnPixels(layer) > 0 && GfxNextRow(layer, 0, false) < H;
    }
    EXPECT_GT(unmarkedAfterDrawing, 100) << "drawing must leave some rows unmarked, or nothing is checked";
}

struct CellRowCase {
    const char* what;
    void (*draw)(TGfxLayer&);
    uint32_t cellRows;
};

TEST(GfxLayerClear, DrawnCellRowsAreTheRowsOfCellsHoldingMarkedRows)
{
    // Cells 10 pixels high on a layer of 24 such rows.
    const CellRowCase cases[] = {
        {"nothing", [](TGfxLayer&) {}, 0},
        {"first and last pixel row of a cell",
         [](TGfxLayer& g) {
             GfxPlot(g, 5, 20);
             GfxPlot(g, 5, 29);
         },
         1u << 2},
        {"a pixel row on either side of a cell's edge",
         [](TGfxLayer& g) {
             GfxPlot(g, 5, 29);
             GfxPlot(g, 5, 30);
         },
         0b11u << 2},
        {"the last row of the layer", [](TGfxLayer& g) { GfxPlot(g, 0, 239); }, 1u << 23},
        {"a line over three cells", [](TGfxLayer& g) { GfxLine(g, 0, 95, 300, 115); }, 0b111u << 9},
        {"a line, then whole rows of it cleared",
         [](TGfxLayer& g) {
             GfxLine(g, 0, 95, 300, 115);
             // x from -1 to W covers every column of rows 100-109, the whole of cell row 10, so
             // bit 10 drops while the line's pixels keep bits 9 and 11 set.
             GfxClearRect(g, -1, 100, W, 109);
         },
         0b101u << 9},
        {"a line, then part of its rows cleared",
         [](TGfxLayer& g) {
             GfxLine(g, 0, 95, 300, 115);
             // Only columns 0-100 are cleared, so line pixels remain in rows 100-109 and bit 10
             // stays set.
             GfxClearRect(g, 0, 100, 100, 109);
         },
         0b111u << 9},
        {"a plot scrolled down by a cell",
         [](TGfxLayer& g) {
             GfxPlot(g, 5, 5);
             // The pixel moves from row 5 in cell 0 to row 15 in cell 1, so only bit 1 is
             // expected.
             GfxScroll(g, 0, 0, W - 1, H - 1, 0, 10);
         },
         0b10},
    };
    for (const CellRowCase& c : cases) {
        TGfxLayer layer;
        // 240 rows make exactly 24 cell rows of 10, so row 239 falls in cell 23, the last bit.
        SetupGfxLayer(layer, W, 240);
        c.draw(layer);
        EXPECT_EQ(GfxDrawnCellRows(layer, 10), c.cellRows) << c.what;
    }
}

TEST(GfxLayerClear, WholeClearLeavesEveryPixelTransparentAfterAnyDrawing)
{
    TGfxLayer layer;
    SetupGfxLayer(layer, W, H);
    std::mt19937 rng(11);
    int drawnRounds = 0;
    for (int round = 0; round < 80; ++round) {
        for (int i = 0, n = int(rng() % 8); i < n; ++i)
            RandomPrimitive(layer, rng);
        drawnRounds += DrawnPixels(layer) > 0;
        GfxShowLayer(layer);
        GfxClearLayer(layer);
        // ASSERT stops at the first failing round, because every later round would start from a
        // layer that was not cleared.
        ASSERT_EQ(DrawnPixels(layer), 0) << "round " << round;
        EXPECT_FALSE(layer.GfxLayerVisible);
    }
    EXPECT_GT(drawnRounds, 40) << "the rounds must actually draw";
}

} // namespace
