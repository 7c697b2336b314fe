// Paste engine: cleaning up a large clipboard text, and the cost of the timer
// ticks of a fast-mode paste with a device that keeps up.
#include "base/clock.h"
#include "input/paste.h"
#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <benchmark/benchmark.h>

namespace {

std::string SampleText(size_t size)
{
    std::string text;
    const std::string line = "10 PRINT \"HELLO, WORLD\"   : REM a line with trailing blanks  \r\n";
    while (text.size() < size)
        text += line;
    text[text.size() / 2] = char(0xC1);
    return text;
}

void BM_ConvertPasteText(benchmark::State& state)
{
    const std::string text = SampleText(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertPasteText(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ConvertPasteText)->Arg(4096)->Arg(1 << 20);

// A whole paste of 64 KiB in fast mode; the ring is drained after every tick
// and every line is echoed at once.
void BM_FastModePaste(benchmark::State& state)
{
    const std::string text = SampleText(65536);
    Link.LinkState = LinkOpen;
    Link.PortBaud = 115200;
    int64_t bytes = 0;
    // A terminal's paste engine and escape time, here without a terminal.
    TPasteEngine paste;
    uint64_t lastEscTime = 0;
    for (auto _ : state) {
        CancelPaste(paste);
        StartPaste(paste, text);
        int interval = PasteTimerTick(paste, lastEscTime, PasteIdleInterval);
        Link.TxRead = Link.TxWrite.load();
        lastEscTime = NowMs() - 2000;
        Link.LastRxTime = NowMs() - 2000;
        while (paste.Pos != 0) {
            interval = PasteTimerTick(paste, lastEscTime, interval);
            bytes += (Link.TxWrite - Link.TxRead + TxRingSize) % TxRingSize;
            Link.TxRead = Link.TxWrite.load();
        }
    }
    state.SetBytesProcessed(bytes);
    Link.LinkState = LinkNone;
}
BENCHMARK(BM_FastModePaste)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
