// The drawing work under a stream of scrolling lines, measured on the layers
// themselves at the design font's cell (10 x 22):
//   LineFeedAndLine  a whole-screen scroll (the band that falls off blanked)
//                    and a line of 80 glyphs, as one line of text costs;
//   GlyphRow         the 80 glyphs alone;
//   BlankRow         one row of cells filled;
//   PaintFreshScreen 24 new lines of 80 glyphs and the panel painted, as each
//                    paint cycle does while whole screens scroll by;
//   PaintPanel/N     the screen panel painted from the layers, as the window
//                    does 50 times a second: 0 the graphics layer hidden,
//                    1 shown but empty, 2 shown with a plot in a few rows,
//                    3 shown and drawn all over.
#include "input/terminal.h"
#include "interp/gfxlayer.h"
#include "options/screenimage.h"
#include "render/rendersession.h"
#include "offscreen_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
// A terminal in the renderer's start state (the design font and colours).
std::unique_ptr<Terminal> DesignTerminal()
{
    auto t = std::make_unique<Terminal>();
    StartRenderTerminal(*t, DesignLook());
    return t;
}

constexpr uint32_t Text = 0xC0C0C0;
constexpr uint32_t Back = 0x000000;

void DrawLine(TextLayer& layer, int row, int start)
{
    for (int col = 1; col <= ScreenCols; ++col)
        layer.DrawGlyph(col, row, uint8_t(0x21 + (start + col) % 94), Text, Back, 0);
}

void LineFeedAndLine(benchmark::State& state)
{
    const auto t = DesignTerminal();
    TextLayer& layer = t->screen.TextCanvas;
    int start = 0;
    for (auto _ : state) {
        layer.ScrollRows(1, 1, ScreenCols, ScreenRows, 1, Back);
        DrawLine(layer, ScreenRows, start++);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(LineFeedAndLine);

void GlyphRow(benchmark::State& state)
{
    const auto t = DesignTerminal();
    TextLayer& layer = t->screen.TextCanvas;
    int start = 0;
    for (auto _ : state)
        DrawLine(layer, 12, start++);
    state.SetItemsProcessed(int64_t(state.iterations()) * ScreenCols);
}
BENCHMARK(GlyphRow);

void BlankRow(benchmark::State& state)
{
    const auto t = DesignTerminal();
    TextLayer& layer = t->screen.TextCanvas;
    int row = 0;
    for (auto _ : state) {
        layer.FillCells(1, row + 1, ScreenCols, row + 1, Back);
        row = (row + 1) % ScreenRows;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BlankRow);

void PaintFreshScreen(benchmark::State& state)
{
    const auto t = DesignTerminal();
    QImage panel(t->screen.TextCanvas.Width(), t->screen.TextCanvas.Height(), QImage::Format_RGB32);
    int start = 0;
    for (auto _ : state) {
        for (int row = 1; row <= ScreenRows; ++row)
            DrawLine(t->screen.TextCanvas, row, start++);
        QPainter painter(&panel);
        PaintScreenLayers(*t, painter, true, false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(PaintFreshScreen);

void PaintPanel(benchmark::State& state)
{
    const auto t = DesignTerminal();
    for (int row = 1; row <= ScreenRows; ++row)
        DrawLine(t->screen.TextCanvas, row, row);
    TGfxLayer& gfx = t->gfx;
    const int drawing = int(state.range(0));
    if (drawing >= 2) {
        GfxInk(gfx, 0, 255, 0, 1);
        for (int x = 0; x < 800; x += 2)
            GfxPlot(gfx, x, 100 + x % 40);
    }
    if (drawing == 3) {
        GfxInk(gfx, 255, 0, 0, 3);
        GfxLine(gfx, 0, 0, 799, 527);
        GfxLine(gfx, 799, 0, 0, 527);
    }
    if (drawing >= 1)
        GfxShowLayer(gfx);
    QImage panel(t->screen.TextCanvas.Width(), t->screen.TextCanvas.Height(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&panel);
        PaintScreenLayers(*t, painter, true, gfx.GfxLayerVisible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(PaintPanel)->DenseRange(0, 3);
}

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
