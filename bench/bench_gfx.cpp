// Graphics commands per second through the interpreter, and the time of a
// flood fill of the whole layer.
#include "interp/gfxcommand.h"
#include "interp/gfxlayer.h"
#include "input/terminal.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <string>

namespace {
// The terminal the benchmarks of this program work on.
Terminal& Term()
{
    static Terminal terminal;
    return terminal;
}

void SetupLayer()
{
    Term().screen.CellWidth = 8;
    Term().screen.CellHeight = 16;
    SetupGfxLayer(Term().gfx, int(Term().screen.PixelWidth()), int(Term().screen.PixelHeight()));
    GfxInk(Term().gfx, 255, 0, 0, 1);
}

void FeedCommands(benchmark::State& state, const std::string& command)
{
    SetupLayer();
    int handedOn = 0;
    for (auto _ : state)
        for (char c : command)
            handedOn += FeedGraphicsByte(Term(), uint8_t(c)).size;
    if (handedOn != 0)
        state.SkipWithError("command rejected");
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(command.size()));
}

void BM_LineCommand(benchmark::State& state)
{
    FeedCommands(state, "\x10L 10 20 300 200\r");
}
BENCHMARK(BM_LineCommand);

void BM_PlotCommand(benchmark::State& state)
{
    FeedCommands(state, "\x10P 100 100\r");
}
BENCHMARK(BM_PlotCommand);

// Each fill recolours every pixel: the ink alternates, so the whole layer is
// always the region to fill.
void BM_FillWholeLayer(benchmark::State& state)
{
    SetupLayer();
    bool green = false;
    for (auto _ : state) {
        green = !green;
        GfxInk(Term().gfx, green ? 0 : 255, green ? 255 : 0, 0, 1);
        GfxFill(Term().gfx, 320, 192);
    }
    if (GfxPixel(Term().gfx, 0, 0) != Term().gfx.GfxInkColour || GfxPixel(Term().gfx, 639, 383) != Term().gfx.GfxInkColour)
        state.SkipWithError("fill did not cover the layer");
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 384);
}
BENCHMARK(BM_FillWholeLayer)->Unit(benchmark::kMillisecond);

// A fill bounded by a maze of outlines: many short runs.
void BM_FillStripes(benchmark::State& state)
{
    SetupLayer();
    for (int x = 2; x < 640; x += 4)
        GfxLine(Term().gfx, x, x % 8 == 2 ? 0 : 2, x, x % 8 == 2 ? 381 : 383);
    const QImage maze = Term().gfx.GfxCanvas.copy();
    for (auto _ : state) {
        state.PauseTiming();
        Term().gfx.GfxCanvas = maze.copy();
        state.ResumeTiming();
        GfxFill(Term().gfx, 0, 0);
    }
}
BENCHMARK(BM_FillStripes)->Unit(benchmark::kMillisecond);

// The worst cases of hostile parameters: a pen so wide that every pixel of
// the layer is painted, and an arc whose ring covers the layer with a sector
// to test for every pixel.
void BM_HugePenLine(benchmark::State& state)
{
    SetupLayer();
    GfxInk(Term().gfx, 255, 0, 0, INT32_MAX);
    for (auto _ : state)
        GfxLine(Term().gfx, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
}
BENCHMARK(BM_HugePenLine)->Unit(benchmark::kMillisecond);

void BM_HugePenArcSector(benchmark::State& state)
{
    SetupLayer();
    GfxInk(Term().gfx, 255, 0, 0, INT32_MAX);
    for (auto _ : state)
        GfxArc(Term().gfx, 0, 0, 640, 384, 10, 300);
}
BENCHMARK(BM_HugePenArcSector)->Unit(benchmark::kMillisecond);

void BM_ScrollWholeLayer(benchmark::State& state)
{
    SetupLayer();
    for (auto _ : state)
        GfxScroll(Term().gfx, 0, 0, 639, 383, 3, -16);
}
BENCHMARK(BM_ScrollWholeLayer)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
