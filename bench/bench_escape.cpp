// Cost of the escape interpreter per byte: plain text, a stream of cursor
// addressing and colour changes (what full-screen programs send), and a
// stream of sequences that are all rejected and handed on.
#include "interp/escape.h"
#include "options/display.h"
#include "serial/port.h"

#include "input/terminal.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include "streams.h"
#include "offscreen_main.h"

namespace {
// The terminal the benchmarks of this program work on.
Terminal& Term()
{
    static Terminal terminal;
    return terminal;
}

void FreshScreen()
{
    SetupLayers(Term(), DesignScreenFont());
    ResetTerminalCore(Term());
}

std::string AddressingAndColours()
{
    std::string s;
    std::mt19937 rng(2);
    while (s.size() < (1u << 20)) {
        s += "\x1b[" + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 80) + "H";
        s += "\x1b[" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
        s += "\x1b[K";
    }
    return s;
}

std::string Rejected()
{
    std::string s;
    while (s.size() < (1u << 20))
        s += "\x1b[1;2;3H\x1b(B\x1b[?1049h";
    return s;
}

void Run(benchmark::State& state, const std::string& input)
{
    FreshScreen();
    int64_t handedOn = 0;
    for (auto _ : state) {
        for (char c : input)
            handedOn += FeedEscapeByte(Term(), uint8_t(c)).size;
    }
    benchmark::DoNotOptimize(handedOn);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_EscapePlainText(benchmark::State& state)
{
    static const std::string input = PlainText();
    Run(state, input);
}

void BM_EscapeAddressingAndColours(benchmark::State& state)
{
    static const std::string input = AddressingAndColours();
    Run(state, input);
}

void BM_EscapeRejected(benchmark::State& state)
{
    static const std::string input = Rejected();
    Run(state, input);
}

BENCHMARK(BM_EscapePlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeAddressingAndColours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeRejected)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
