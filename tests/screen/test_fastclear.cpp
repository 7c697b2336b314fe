// Clearing the whole text layer repaints only the rows that were drawn on
// since the last whole clear in the same colour: after any mix of drawing,
// scrolling, shifting and partial fills, a whole fill must still leave every
// pixel in the fill colour.
#include "colour/colourvalue.h"
#include "screen/screen.h"
#include "screen/textlayer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr uint32_t Colours[] = {0x000000, 0x0000FF, 0xC0C0C0, 0x808080};

// The first pixel of the layer that is not colour, as "x,y", or "" when
// every pixel is.
std::string OddPixel(const TextLayer& layer, uint32_t colour)
{
    for (int y = 0; y < layer.Height(); ++y)
        for (int x = 0; x < layer.Width(); ++x)
            if (layer.Pixel(x, y) != colour)
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

// One random operation of the kinds the screen uses.
void RandomOperation(TextLayer& layer, std::mt19937& rng)
{
    const auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const uint32_t colour = Colours[rng() % 4];
    switch (rng() % 5) {
    case 0:
        layer.DrawGlyph(pick(1, 80), pick(1, 24), uint8_t(pick(0x21, 0x7E)), 0xFFFFFF, colour, 0);
        break;
    case 1: {
        const int a = pick(1, 24);
        const int b = pick(1, 24);
        const bool whole = rng() % 2;
        layer.ScrollRows(whole ? 1 : pick(1, 40), std::min(a, b), whole ? 80 : pick(41, 80), std::max(a, b),
                         rng() % 2 ? 1 : -1, colour);
        break;
    }
    case 2:
        layer.ShiftCells(pick(1, 40), pick(41, 80), pick(1, 24), rng() % 2 ? 1 : -1, colour);
        break;
    case 3:
        layer.FillCells(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 24), colour);
        break;
    default:
        layer.FillCells(1, pick(1, 12), 80, pick(13, 24), colour);
        break;
    }
}

TEST(TextLayerClear, WholeFillLeavesEveryPixelInItsColourAfterAnyDrawing)
{
    TextLayer layer;
    layer.Resize(6, 9);
    layer.SetFont(DesignScreenFont());
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        for (int i = 0, n = int(rng() % 12); i < n; ++i)
            RandomOperation(layer, rng);
        const uint32_t colour = Colours[rng() % 4];
        layer.FillCells(1, 1, 80, 24, colour);
        ASSERT_EQ(OddPixel(layer, colour), "") << "round " << round;
    }
}

TEST(TextLayerClear, WholeFillChangesTheGenerationOnlyWhenAPixelChanges)
{
    TextLayer layer;
    layer.Resize(6, 9);
    layer.FillCells(1, 1, 80, 24, 0x000000);
    const uint64_t blank = layer.Generation();
    layer.FillCells(1, 1, 80, 24, 0x000000);
    EXPECT_EQ(layer.Generation(), blank) << "already blank: nothing to repaint";
    layer.FillCells(1, 1, 80, 24, 0x0000FF);
    EXPECT_NE(layer.Generation(), blank);
    EXPECT_EQ(OddPixel(layer, 0x0000FF), "");
    layer.FillCells(3, 5, 3, 5, 0x000000);
    layer.FillCells(1, 1, 80, 24, 0x0000FF);
    EXPECT_EQ(OddPixel(layer, 0x0000FF), "") << "a cell in another colour is repainted";
}

} // namespace
