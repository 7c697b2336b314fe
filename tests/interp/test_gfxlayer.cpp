// The graphics layer primitives, drawn into a real 640 x 384 layer and
// checked pixel by pixel.
#include "support/core.h"

#include "colour/colourvalue.h"
#include "interp/gfxlayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

namespace {

constexpr int W = 640;
constexpr int H = 384;
constexpr uint32_t Red = 0x0000FF;
constexpr uint32_t White = 0xFFFFFF;

void SetInk(uint32_t colour, int32_t width = 1)
{
    // Passes the low byte as the first component, then the middle and top bytes. The ink test
    // below shows that GfxInk packs them back the same way, so a packed constant such as Red goes
    // in and comes out of GfxPixel unchanged.
    GfxInk(Term().gfx, int32_t(colour & 0xFF), int32_t((colour >> 8) & 0xFF), int32_t((colour >> 16) & 0xFF), width);
}

// Pixels in [x0, x1] x [y0, y1] for which pred holds.
int Count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& pred)
{
    // Both corners are inclusive, so a single pixel is Count(x, y, x, y, ...). Pixels are read
    // through GfxPixel, so pred sees the same packing as GfxInkColour rather than QImage's ARGB.
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += pred(GfxPixel(Term().gfx, x, y)) ? 1 : 0;
    return n;
}

int CountColour(uint32_t colour, int x0 = 0, int y0 = 0, int x1 = W - 1, int y1 = H - 1)
{
    return Count(x0, y0, x1, y1, [colour](uint32_t p) { return p == colour; });
}

// A pixel counts as drawn when it is not 0. Black ink is stored as 0, so black drawing lowers this
// count instead of raising it.
int CountDrawn(int x0 = 0, int y0 = 0, int x1 = W - 1, int y1 = H - 1)
{
    return Count(x0, y0, x1, y1, [](uint32_t p) { return p != 0; });
}

// Every pixel of the layer in one colour.
void PaintAll(uint32_t colour)
{
    // A fill seeded on a cleared layer has no ink pixel to stop it, so it spreads over all W x H
    // pixels. The layer is cleared first so that no earlier drawing fences part of it off.
    GfxClearLayer(Term().gfx);
    SetInk(colour);
    GfxFill(Term().gfx, 0, 0);
}

class GfxLayerTest : public ::testing::Test {
protected:
    // A fresh layer of 80 x 24 cells of 8 x 16: W x H.
    void SetUp() override
    {
        // The layer size follows from the cell size: 80 * 8 = 640 wide and 24 * 16 = 384 high,
        // which is what W and H assume.
        FreshCore();
        UseCellSize(8, 16);
    }
};

TEST_F(GfxLayerTest, StartsTransparentAndBlackIsStoredTransparent)
{
    ASSERT_EQ(Term().gfx.GfxCanvas.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(CountDrawn(), 0);
    GfxPlot(Term().gfx, 3, 4);
    // The default ink reads here as qRgb(255, 0, 0), with full alpha in QImage's order. GfxPixel
    // returns the same pixel as Red, 0x0000FF, so it uses a different byte order and drops the
    // alpha.
    EXPECT_EQ(Term().gfx.GfxCanvas.pixel(3, 4), qRgb(255, 0, 0));
    SetInk(clBlack);
    GfxPlot(Term().gfx, 3, 4);
    // Drawing in black stores a fully transparent pixel, alpha included, rather than opaque black.
    EXPECT_EQ(Term().gfx.GfxCanvas.pixel(3, 4), 0u);
}

TEST_F(GfxLayerTest, ClearRectTakesCornersInAnyOrderAndIncludesBoth)
{
    // The last case lies partly off the layer. y = -20 clips to 0 and x = 700 clips to 639, so the
    // cleared area is 10 x 4 = 40 pixels.
    struct Case {
        int32_t x1, y1, x2, y2;
        int left, top, right, bottom; // included
    } cases[] = {
        {10, 10, 5, 5, 5, 5, 10, 10},
        {5, 5, 10, 10, 5, 5, 10, 10},
        {10, 5, 5, 10, 5, 5, 10, 10},
        {7, 7, 7, 7, 7, 7, 7, 7},
        {630, -20, 700, 3, 630, 0, W - 1, 3},
    };
    for (const Case& c : cases) {
        PaintAll(White);
        GfxClearRect(Term().gfx, c.x1, c.y1, c.x2, c.y2);
        // For example, corners 10,10 and 5,5 include both ends, giving (10 - 5 + 1) * (10 - 5 + 1)
        // = 36 pixels.
        const int area = (c.right - c.left + 1) * (c.bottom - c.top + 1);
        EXPECT_EQ(CountDrawn(c.left, c.top, c.right, c.bottom), 0) << c.x1 << "," << c.y1;
        EXPECT_EQ(CountColour(White), W * H - area) << c.x1 << "," << c.y1;
    }
}

TEST_F(GfxLayerTest, InkClampsComponentsAndKeepsTheWidth)
{
    // Each component is clamped to 0..255: 300 becomes 0xFF in the low byte, -5 becomes 0, and 128
    // becomes 0x80 in the top byte, giving 0x8000FF. The width is stored as given.
    GfxInk(Term().gfx, 300, -5, 128, 3);
    EXPECT_EQ(Term().gfx.GfxInkColour, 0x8000FFu);
    EXPECT_EQ(Term().gfx.GfxPenWidth, 3);
    GfxPlot(Term().gfx, 20, 20);
    EXPECT_EQ(GfxPixel(Term().gfx, 20, 20), 0x8000FFu);
    EXPECT_EQ(CountDrawn(), 1) << "a plot is one pixel whatever the pen width";
    // INT32_MIN clamps to 0 and INT32_MAX to 0xFF, so the colour is 0x07FF00. The negative width
    // is kept as it is, not clamped.
    GfxInk(Term().gfx, INT32_MIN, INT32_MAX, 7, -4);
    EXPECT_EQ(Term().gfx.GfxInkColour, 0x07FF00u);
    EXPECT_EQ(Term().gfx.GfxPenWidth, -4);
}

TEST_F(GfxLayerTest, BlackInkErasesWithEveryPrimitive)
{
    const std::function<void()> draws[] = {
        [] { GfxLine(Term().gfx, 0, 10, 100, 10); },
        [] { GfxPlot(Term().gfx, 5, 5); },
        [] { GfxArc(Term().gfx, 0, 0, 100, 100, 0, 0); },
        [] { GfxFill(Term().gfx, 50, 50); },
    };
    for (const auto& draw : draws) {
        PaintAll(White);
        SetInk(clBlack);
        draw();
        // Together with the check below, this shows that black leaves only transparent and
        // untouched white pixels, with no third colour.
        const int erased = Count(0, 0, W - 1, H - 1, [](uint32_t p) { return p == 0; });
        EXPECT_GT(erased, 0);
        EXPECT_EQ(erased + CountColour(White), W * H);
    }
    // The black fill is bounded by black pixels: it took the whole layer.
    EXPECT_EQ(CountColour(White), 0);
}

TEST_F(GfxLayerTest, LineThenDrawToMakesAnLAndPlotKeepsThePen)
{
    // The line leaves the pen at its end, (10, 0). The plot at (5, 5) does not move it, so DrawTo
    // runs from (10, 0) down to (10, 10). The two segments share (10, 0), hence 11 + 10 new pixels
    // + the plot.
    GfxLine(Term().gfx, 0, 0, 10, 0);
    GfxPlot(Term().gfx, 5, 5);
    GfxDrawTo(Term().gfx, 10, 10);
    EXPECT_EQ(Term().gfx.GfxPenX, 10);
    EXPECT_EQ(Term().gfx.GfxPenY, 10);
    EXPECT_EQ(CountColour(Red, 0, 0, 10, 0), 11);
    EXPECT_EQ(CountColour(Red, 10, 0, 10, 10), 11);
    EXPECT_EQ(GfxPixel(Term().gfx, 5, 5), Red);
    EXPECT_EQ(CountDrawn(), 11 + 10 + 1);
}

TEST_F(GfxLayerTest, MoveToDrawsNothingAndDrawToContinuesFromThere)
{
    // The pen may sit off the layer. DrawTo clips the segment, so only x = 0..5 of row 7 appear: 6
    // pixels.
    GfxMoveTo(Term().gfx, -5, 7);
    EXPECT_EQ(CountDrawn(), 0);
    GfxDrawTo(Term().gfx, 5, 7);
    EXPECT_EQ(CountColour(Red, 0, 7, W - 1, 7), 6);
    EXPECT_EQ(CountDrawn(), 6);
}

TEST_F(GfxLayerTest, ThinLineIsConnectedWithOnePixelPerMajorStep)
{
    // The x span is 37 and the y span 15, so the line is x-major: exactly one pixel in each of the
    // 38 columns, with both end points included.
    GfxLine(Term().gfx, 3, 2, 40, 17);
    for (int x = 3; x <= 40; ++x)
        EXPECT_EQ(CountDrawn(x, 0, x, H - 1), 1) << x;
    EXPECT_EQ(GfxPixel(Term().gfx, 3, 2), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 40, 17), Red);
    GfxClearLayer(Term().gfx);
    // Here the y span of 40 exceeds the x span of 5, so the line is y-major: one pixel per row
    // 10..50, whatever the direction of drawing.
    GfxLine(Term().gfx, 7, 50, 2, 10); // steep, drawn backwards
    for (int y = 10; y <= 50; ++y)
        EXPECT_EQ(CountDrawn(0, y, W - 1, y), 1) << y;
}

TEST_F(GfxLayerTest, WidePensCoverExactlyTheirWidth)
{
    for (int32_t width : {2, 3, 4, 7}) {
        GfxClearLayer(Term().gfx);
        SetInk(Red, width);
        GfxLine(Term().gfx, 100, 100, 200, 100);
        EXPECT_EQ(CountDrawn(150, 0, 150, H - 1), width) << width;
        // The expression equals 100 + width in both parities. For width 2 it gives 101 + 2 - 1 =
        // 102, and for width 7 it gives 101 + 6 = 107. The 101 pixels of the line gain width - 1
        // more across its two ends.
        EXPECT_EQ(CountDrawn(0, 100, W - 1, 100), 101 + 2 * (width / 2) - (width % 2 == 0 ? 1 : 0)) << width;
        GfxClearLayer(Term().gfx);
        GfxLine(Term().gfx, 300, 20, 300, 90);
        EXPECT_EQ(CountDrawn(0, 50, W - 1, 50), width) << width;
    }
}

TEST_F(GfxLayerTest, PenWidthsOfOneAndBelowDrawOnePixelWide)
{
    SetInk(Red, 1);
    GfxLine(Term().gfx, 10, 20, 300, 150);
    // A width-1 image serves as the reference. Widths 0, -1 and INT32_MIN must reproduce it
    // exactly, pixel for pixel.
    const QImage one = Term().gfx.GfxCanvas.copy();
    for (int32_t width : {0, -1, INT32_MIN}) {
        GfxClearLayer(Term().gfx);
        SetInk(Red, width);
        GfxLine(Term().gfx, 10, 20, 300, 150);
        EXPECT_EQ(Term().gfx.GfxCanvas, one) << width;
    }
}

// Every drawn pixel of an arc lies on the ellipse (within the pen) and the
// sector filter leaves the named regions empty.
double EllipseRadius(double x, double y, double cx, double cy, double a, double b)
{
    // Gives 1 exactly on the ellipse with centre (cx, cy) and semi-axes a, b. It is below 1 inside
    // and above 1 outside.
    return std::hypot((x - cx) / a, (y - cy) / b);
}

bool AllOnEllipse(double cx, double cy, double a, double b)
{
    // The tolerance 1 / min(a, b) allows about one pixel of radial error. For a = b = 50 that is
    // 0.02. It suits only thin pens.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (GfxPixel(Term().gfx, x, y) != 0 && std::fabs(EllipseRadius(x, y, cx, cy, a, b) - 1.0) > 1.0 / std::min(a, b))
                return false;
    return true;
}

TEST_F(GfxLayerTest, ArcQuarterFromUpToRight)
{
    // Bearings are degrees clockwise from up, measured about the box's centre. The box 0..100
    // gives centre (50, 50) and radius 50, so bearing 0 is (50, 0) and 90 is (100, 50).
    GfxArc(Term().gfx, 0, 0, 100, 100, 0, 90);
    EXPECT_TRUE(AllOnEllipse(50, 50, 50, 50));
    EXPECT_EQ(GfxPixel(Term().gfx, 50, 0), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 100, 50), Red);
    // At 45 degrees the point is 50 + 50 * sin 45 = 85.4 across and 50 - 35.4 = 14.6 down, hence
    // the box 84..87 x 13..16.
    EXPECT_GT(CountDrawn(84, 13, 87, 16), 0); // 45 degrees
    EXPECT_EQ(CountDrawn(0, 0, 49, H - 1), 0);
    EXPECT_EQ(CountDrawn(0, 51, W - 1, H - 1), 0);
}

TEST_F(GfxLayerTest, ArcSwappedBearingsDrawTheOtherThreeQuarters)
{
    // The arc runs clockwise from the first bearing to the second. Going from 90 to 0 therefore
    // passes through the bottom and the left, leaving only the upper right quarter empty.
    GfxArc(Term().gfx, 0, 0, 100, 100, 90, 0);
    EXPECT_TRUE(AllOnEllipse(50, 50, 50, 50));
    EXPECT_EQ(GfxPixel(Term().gfx, 0, 50), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 50, 100), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 50, 0), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 100, 50), Red);
    // At 225 degrees the point is 50 - 35.4 = 14.6 across and 85.4 down.
    EXPECT_GT(CountDrawn(13, 84, 16, 87), 0); // 225 degrees
    EXPECT_EQ(CountDrawn(51, 0, W - 1, 49), 0);
}

TEST_F(GfxLayerTest, ArcUpperHalfOfATwoToOneEllipse)
{
    // From 270 (left) clockwise to 90 (right), the arc passes bearing 0 at the top. The 200 x 100
    // box gives centre (100, 50), a = 100 and b = 50.
    GfxArc(Term().gfx, 0, 0, 200, 100, 270, 90);
    EXPECT_TRUE(AllOnEllipse(100, 50, 100, 50));
    EXPECT_EQ(GfxPixel(Term().gfx, 0, 50), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 100, 0), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 200, 50), Red);
    EXPECT_EQ(CountDrawn(0, 51, W - 1, H - 1), 0);
    EXPECT_GT(CountDrawn(0, 0, 99, 50), 0);
    EXPECT_GT(CountDrawn(101, 0, 200, 50), 0);
}

TEST_F(GfxLayerTest, ArcWithEqualBearingsDrawsTheWholeEllipse)
{
    // Bearings that are equal, or that differ by a multiple of 360, draw the full ellipse. The box
    // 10..110 x 10..60 gives centre (60, 35), a = 50 and b = 25.
    for (auto [b1, b2] : {std::pair{45, 45}, std::pair{30, 390}, std::pair{-90, 270}}) {
        GfxClearLayer(Term().gfx);
        GfxArc(Term().gfx, 10, 10, 110, 60, b1, b2);
        EXPECT_TRUE(AllOnEllipse(60, 35, 50, 25));
        for (auto [x, y] : {std::pair{10, 35}, std::pair{110, 35}, std::pair{60, 10}, std::pair{60, 60}})
            EXPECT_EQ(GfxPixel(Term().gfx, x, y), Red) << b1 << " " << b2 << " at " << x << "," << y;
    }
}

TEST_F(GfxLayerTest, ArcOutlineHasNoGaps)
{
    // Every column across the circle has pixels both above and below the
    // centre, every row both left and right of it.
    GfxArc(Term().gfx, 100, 100, 300, 300, 0, 0);
    // The circle has centre (200, 200) and radius 100. Row 200 belongs to both halves of each
    // column test, so the extreme columns 100 and 300 pass on their single point at row 200.
    for (int x = 100; x <= 300; ++x) {
        EXPECT_GT(CountDrawn(x, 0, x, 200), 0) << x;
        EXPECT_GT(CountDrawn(x, 200, x, H - 1), 0) << x;
    }
    for (int y = 100; y <= 300; ++y) {
        EXPECT_GT(CountDrawn(0, y, 200, y), 0) << y;
        EXPECT_GT(CountDrawn(200, y, W - 1, y), 0) << y;
    }
}

TEST_F(GfxLayerTest, WideArcIsARingOfThePenWidth)
{
    SetInk(Red, 5);
    GfxArc(Term().gfx, 100, 100, 300, 300, 0, 0);
    // The pen straddles the outline, with 5 / 2 = 2 pixels on each side of radius 100. The ring's
    // inside, such as the centre, stays empty.
    EXPECT_EQ(CountDrawn(0, 200, 150, 200), 5); // left side: x 98..102
    EXPECT_EQ(GfxPixel(Term().gfx, 98, 200), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 102, 200), Red);
    EXPECT_EQ(GfxPixel(Term().gfx, 200, 200), 0u);
}

// A closed square outline from (10, 10) to (50, 50) in the current ink.
void Square(int x0, int y0, int x1, int y1)
{
    // Moving first draws nothing before the outline starts. The last DrawTo closes the outline and
    // leaves the pen back at (x0, y0).
    GfxMoveTo(Term().gfx, x0, y0);
    GfxDrawTo(Term().gfx, x1, y0);
    GfxDrawTo(Term().gfx, x1, y1);
    GfxDrawTo(Term().gfx, x0, y1);
    GfxDrawTo(Term().gfx, x0, y0);
}

TEST_F(GfxLayerTest, FillInsideAClosedOutlineFillsTheInsideOnly)
{
    // The fill is bounded by pixels of the current ink colour. The white dot at the seed is not
    // such a pixel, so it is replaced. Every one of the 41 x 41 pixels of the square, outline
    // included, ends up in the ink.
    SetInk(0x00FF00);
    Square(10, 10, 50, 50);
    SetInk(White);
    GfxPlot(Term().gfx, 30, 30); // another colour inside is painted over
    SetInk(0x00FF00);
    GfxFill(Term().gfx, 30, 30);
    // Filling does not touch GfxFillColour.
    EXPECT_EQ(Term().gfx.GfxFillColour, clBlack);
    EXPECT_EQ(CountColour(0x00FF00, 10, 10, 50, 50), 41 * 41);
    EXPECT_EQ(CountDrawn(), 41 * 41);
}

TEST_F(GfxLayerTest, FillLeaksThroughAGapUpToOtherInkPixels)
{
    SetInk(0x00FF00);
    Square(10, 10, 50, 50);
    Square(200, 200, 220, 220);
    // Clearing one outline pixel opens the first square. The fill then escapes to the whole layer
    // and paints over the white dot at (600, 300) as well.
    GfxClearRect(Term().gfx, 30, 10, 30, 10); // the gap
    SetInk(White);
    GfxPlot(Term().gfx, 600, 300);
    SetInk(0x00FF00);
    GfxFill(Term().gfx, 30, 30);
    // Everything but the inside of the second square, which ink pixels fence.
    EXPECT_EQ(CountDrawn(201, 201, 219, 219), 0);
    // The fenced inside of the second square is (220 - 200 - 1) squared = 19 x 19 pixels. Every
    // other pixel, outlines included, is in the ink.
    EXPECT_EQ(CountColour(0x00FF00), W * H - 19 * 19);
}

TEST_F(GfxLayerTest, FillDoesNotCrossADiagonalLine)
{
    // The thin line steps one pixel across and one down at a time. The fill seeded at (0, 0) in
    // the same red must still stay on its upper left side.
    GfxLine(Term().gfx, 0, 100, 100, 0);
    GfxFill(Term().gfx, 0, 0);
    EXPECT_EQ(GfxPixel(Term().gfx, 99, 99), 0u);
    EXPECT_EQ(GfxPixel(Term().gfx, 10, 10), Red);
}

TEST_F(GfxLayerTest, FillOnInkOrOffTheLayerChangesNothing)
{
    // Seeding on a pixel already in the ink, or off the layer even at the extremes of int32,
    // leaves the single plotted pixel as the only drawn one.
    GfxPlot(Term().gfx, 5, 5);
    GfxFill(Term().gfx, 5, 5);
    GfxFill(Term().gfx, -1, 0);
    GfxFill(Term().gfx, 0, H);
    GfxFill(Term().gfx, INT32_MAX, INT32_MIN);
    EXPECT_EQ(CountDrawn(), 1);
}

// Scrolling: the layer holds a pattern in which every pixel names its own
// position; after a scroll each pixel must hold what the plain rule says.
uint32_t Pattern(int x, int y)
{
    // The value is never 0, so a moved pixel is never mistaken for a transparent one. x < 1024
    // keeps x and y apart in the bits. The largest value, 1 + 639 + (383 << 10) = 392832, fits in
    // the three colour bytes SetInk passes.
    return uint32_t(1 + x + (y << 10));
}

void PaintPattern()
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // One ink change and one plot per pixel: 640 x 384 of each.
            SetInk(Pattern(x, y));
            GfxPlot(Term().gfx, x, y);
        }
}

struct ScrollCase {
    int32_t x1, y1, x2, y2, dx, dy;
};

// Inside the rectangle a pixel takes the one dx, dy away from it if that lies
// inside the rectangle and on the layer, else it becomes transparent;
// outside the rectangle nothing changes.
uint32_t Expected(const ScrollCase& c, int x, int y)
{
    // The std::max<int64_t> calls make each pair int64, and the subtractions below are done in
    // int64. A shift of INT32_MIN therefore gives sy = y + 2^31 without overflow.
    const int64_t l = std::min(c.x1, c.x2), r = std::max<int64_t>(c.x1, c.x2);
    const int64_t t = std::min(c.y1, c.y2), b = std::max<int64_t>(c.y1, c.y2);
    auto inRect = [&](int64_t px, int64_t py) { return px >= l && px <= r && py >= t && py <= b; };
    // A zero shift leaves the whole layer as painted, including inside the rectangle.
    if (!inRect(x, y) || (c.dx == 0 && c.dy == 0))
        return Pattern(x, y);
    // The source lies opposite the shift. With dx = 20, the pixel at x = 120 takes the one from x
    // = 100, so content moves right.
    const int64_t sx = int64_t(x) - c.dx, sy = int64_t(y) - c.dy;
    // Sources outside the rectangle, or off the layer, leave transparent strips. For the case
    // -50..40 shifted by 8, the sources of x = 0..7 are negative, so those columns clear.
    if (!inRect(sx, sy) || sx < 0 || sy < 0 || sx >= W || sy >= H)
        return 0;
    return Pattern(int(sx), int(sy));
}

class GfxScrollTest : public GfxLayerTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(GfxScrollTest, MovesTheRectangleAndClearsTheUncoveredStrips)
{
    const ScrollCase c = GetParam();
    PaintPattern();
    // The ink and pen are set first so the checks after the scroll can show that scrolling leaves
    // all drawing state as it was. Components 1, 2, 3 pack to 0x030201.
    GfxInk(Term().gfx, 1, 2, 3, 4);
    GfxMoveTo(Term().gfx, 9, 8);
    GfxScroll(Term().gfx, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy);
    // Only the first five wrong pixels are reported, to keep a broken scroll from flooding the
    // output. All of them are still counted.
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (GfxPixel(Term().gfx, x, y) != Expected(c, x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << GfxPixel(Term().gfx, x, y) << " not " << Expected(c, x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Term().gfx.GfxInkColour, 0x030201u);
    EXPECT_EQ(Term().gfx.GfxPenWidth, 4);
    EXPECT_EQ(Term().gfx.GfxPenX, 9);
    EXPECT_EQ(Term().gfx.GfxPenY, 8);
    EXPECT_EQ(Term().gfx.GfxFillColour, clBlack);
}

// In the last case the rectangle covers every int32 position and dx = INT32_MAX. Every source x is
// then negative, so the whole layer clears.
INSTANTIATE_TEST_SUITE_P(Directions, GfxScrollTest,
    ::testing::Values(ScrollCase{0, 0, 639, 383, 0, -16},   // whole layer up
                      ScrollCase{0, 0, 639, 383, 0, 16},    // whole layer down
                      ScrollCase{100, 100, 199, 199, 20, 0}, // right
                      ScrollCase{199, 199, 100, 100, -20, 0}, // left, corners reversed
                      ScrollCase{100, 100, 199, 199, 15, -10}, // diagonal
                      ScrollCase{100, 100, 199, 199, -7, 33}, // diagonal
                      ScrollCase{100, 100, 199, 199, 100, 0}, // shift as large as the rectangle
                      ScrollCase{100, 100, 199, 199, -5000, INT32_MIN}, // far larger
                      ScrollCase{600, 300, 700, 500, -8, -8}, // partly off the layer
                      ScrollCase{-50, -50, 40, 40, 8, 8},
                      ScrollCase{5, 5, 5, 5, 1, 0}, // one pixel
                      ScrollCase{0, 0, 639, 383, 0, 0}, // ignored
                      ScrollCase{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 3}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(GfxLayerTest, WholeLayerScrollUpBySixteenRows)
{
    PaintPattern();
    // A shift of -16 is one cell row of 16 pixels: row 0 takes row 16, and rows 368..383 are
    // uncovered.
    GfxScroll(Term().gfx, 0, 0, 639, 383, 0, -16);
    EXPECT_EQ(GfxPixel(Term().gfx, 0, 0), Pattern(0, 16));
    EXPECT_EQ(GfxPixel(Term().gfx, 639, 367), Pattern(639, 383));
    EXPECT_EQ(CountDrawn(0, 368, W - 1, H - 1), 0);
    EXPECT_EQ(CountDrawn(0, 0, W - 1, 367), W * 368);
}

TEST_F(GfxLayerTest, HugeCoordinatesAreClippedExactly)
{
    // Only the 640 on-layer pixels of row 5 are drawn, with nothing past either edge.
    GfxLine(Term().gfx, INT32_MIN, 5, INT32_MAX, 5);
    EXPECT_EQ(CountColour(Red, 0, 5, W - 1, 5), W);
    EXPECT_EQ(CountDrawn(), W);
    GfxClearLayer(Term().gfx);
    // The line is the diagonal y = x. Its part on the layer is (k, k) for k = 0..383, since H is
    // the smaller side, so exactly H pixels.
    GfxLine(Term().gfx, -1000000000, -1000000000, 1000000000, 1000000000);
    EXPECT_EQ(CountDrawn(), H);
    for (int k = 0; k < H; ++k)
        EXPECT_EQ(GfxPixel(Term().gfx, k, k), Red) << k;
    GfxClearLayer(Term().gfx);
    // Both lines and the plot lie wholly off the layer. The pen keeps the unclipped end of the
    // second line, (INT32_MIN, INT32_MAX), which the plot does not change.
    GfxLine(Term().gfx, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX);
    GfxLine(Term().gfx, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX);
    GfxPlot(Term().gfx, INT32_MIN, INT32_MAX);
    EXPECT_EQ(CountDrawn(), 0);
    EXPECT_EQ(Term().gfx.GfxPenX, INT32_MIN);
    EXPECT_EQ(Term().gfx.GfxPenY, INT32_MAX);
}

TEST_F(GfxLayerTest, HugePenWidthsAndArcsStayBounded)
{
    // A pen of width INT32_MAX along a line crossing the layer covers every pixel.
    SetInk(Red, INT32_MAX);
    GfxLine(Term().gfx, -2000000000, 2000000000, 2000000000, -2000000000);
    EXPECT_EQ(CountDrawn(), W * H);
    GfxClearLayer(Term().gfx);
    GfxLine(Term().gfx, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN); // a dot far away, radius 2^30
    EXPECT_EQ(CountDrawn(), 0);
    // A thin circle far larger than the layer crosses it as a curve.
    SetInk(Red, 1);
    // The box centres the circle on (320, 192), the middle of the layer. Its outline then lies
    // about 2e9 away from every layer pixel, so nothing is drawn.
    GfxArc(Term().gfx, -2000000000, -2000000000, 2000000000 + 2 * 320, 2000000000 + 2 * 192, 0, 0);
    EXPECT_EQ(CountDrawn(), 0);
    // The extreme box and bearings must return without drawing anything unbounded. After the
    // zero-size box at the origin, pixel (0, 0) reads Red.
    GfxArc(Term().gfx, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX);
    GfxArc(Term().gfx, 0, 0, 0, 0, 1, 2);
    EXPECT_EQ(GfxPixel(Term().gfx, 0, 0), Red);
    SetInk(Red, INT32_MAX);
    // A box of zero height spanning the whole int32 range, with a maximal pen, still reaches the
    // layer.
    GfxArc(Term().gfx, INT32_MIN, 0, INT32_MAX, 0, 0, 180);
    EXPECT_GT(CountDrawn(), 0);
    GfxClearRect(Term().gfx, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(CountDrawn(), 0);
}

TEST_F(GfxLayerTest, ClearLayerHidesAndGenerationFollowsChanges)
{
    // Showing, drawing and clearing each change the generation. Clearing also hides the layer.
    GfxShowLayer(Term().gfx);
    EXPECT_TRUE(Term().gfx.GfxLayerVisible);
    uint64_t g = GfxGeneration(Term().gfx);
    GfxPlot(Term().gfx, 1, 1);
    EXPECT_NE(GfxGeneration(Term().gfx), g);
    g = GfxGeneration(Term().gfx);
    GfxClearLayer(Term().gfx);
    EXPECT_FALSE(Term().gfx.GfxLayerVisible);
    EXPECT_NE(GfxGeneration(Term().gfx), g);
    EXPECT_EQ(CountDrawn(), 0);
    g = GfxGeneration(Term().gfx);
    GfxShowLayer(Term().gfx);
    EXPECT_NE(GfxGeneration(Term().gfx), g);
}

TEST_F(GfxLayerTest, SetupResizesAndKeepsTheDrawingState)
{
    GfxInk(Term().gfx, 0, 255, 0, 6);
    GfxMoveTo(Term().gfx, 12, 34);
    GfxPlot(Term().gfx, 1, 1);
    // Resizing leaves the new canvas empty, so the old plot at (1, 1) is gone, while ink, width
    // and pen survive. The plot at (799, 527) shows the new size is in use.
    SetupGfxLayer(Term().gfx, 800, 528);
    EXPECT_EQ(Term().gfx.GfxCanvas.width(), 800);
    EXPECT_EQ(Term().gfx.GfxCanvas.height(), 528);
    EXPECT_EQ(GfxPixel(Term().gfx, 1, 1), 0u);
    EXPECT_EQ(Term().gfx.GfxInkColour, 0x00FF00u);
    EXPECT_EQ(Term().gfx.GfxPenWidth, 6);
    EXPECT_EQ(Term().gfx.GfxPenX, 12);
    EXPECT_EQ(Term().gfx.GfxPenY, 34);
    GfxPlot(Term().gfx, 799, 527);
    EXPECT_EQ(GfxPixel(Term().gfx, 799, 527), 0x00FF00u);
}

TEST_F(GfxLayerTest, EveryPrimitiveIsSafeOnAnEmptyLayer)
{
    // With a 0 x 0 layer the canvas is null. Every call below must return without drawing, and
    // GfxPixel reads 0. The pen is still tracked: it ends at the line's end point, (10, 10).
    SetupGfxLayer(Term().gfx, 0, 0);
    EXPECT_TRUE(Term().gfx.GfxCanvas.isNull());
    SetInk(Red, 9);
    GfxClearRect(Term().gfx, 0, 0, 10, 10);
    GfxLine(Term().gfx, 0, 0, 10, 10);
    GfxPlot(Term().gfx, 0, 0);
    GfxArc(Term().gfx, 0, 0, 10, 10, 0, 90);
    GfxFill(Term().gfx, 0, 0);
    GfxScroll(Term().gfx, 0, 0, 10, 10, 1, 1);
    GfxClearLayer(Term().gfx);
    EXPECT_EQ(GfxPixel(Term().gfx, 0, 0), 0u);
    EXPECT_EQ(Term().gfx.GfxPenX, 10);
    EXPECT_EQ(Term().gfx.GfxPenY, 10);
}

} // namespace
