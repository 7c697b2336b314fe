// Clearing the whole graphics layer touches only the rows something was drawn
// on: after any mix of primitives, scrolls and partial clears, it must still
// leave every pixel transparent.
#include "interp/gfxlayer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int W = 320;
constexpr int H = 200;

int DrawnPixels()
{
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            n += GfxPixel(x, y) != 0;
    return n;
}

void RandomPrimitive(std::mt19937& rng)
{
    const auto coord = [&](int size) { return int32_t(int(rng() % unsigned(size + 40)) - 20); };
    switch (rng() % 7) {
    case 0:
        GfxInk(int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 5));
        break;
    case 1:
        GfxLine(coord(W), coord(H), coord(W), coord(H));
        break;
    case 2:
        GfxArc(coord(W), coord(H), coord(W), coord(H), int32_t(rng() % 360), int32_t(rng() % 360));
        break;
    case 3:
        GfxFill(int32_t(rng() % W), int32_t(rng() % H));
        break;
    case 4:
        GfxPlot(coord(W), coord(H));
        break;
    case 5:
        GfxScroll(coord(W), coord(H), coord(W), coord(H), coord(40) - 20, coord(40) - 20);
        break;
    default:
        GfxClearRect(coord(W), coord(H), coord(W), coord(H));
        break;
    }
}

TEST(GfxLayerClear, WholeClearLeavesEveryPixelTransparentAfterAnyDrawing)
{
    SetupGfxLayer(W, H);
    std::mt19937 rng(11);
    int drawnRounds = 0;
    for (int round = 0; round < 80; ++round) {
        for (int i = 0, n = int(rng() % 8); i < n; ++i)
            RandomPrimitive(rng);
        drawnRounds += DrawnPixels() > 0;
        GfxShowLayer();
        GfxClearLayer();
        ASSERT_EQ(DrawnPixels(), 0) << "round " << round;
        EXPECT_FALSE(GfxLayerVisible);
    }
    EXPECT_GT(drawnRounds, 40) << "the rounds must actually draw";
}

} // namespace
