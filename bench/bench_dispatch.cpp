// Throughput of the receive path: bytes through DispatchReceivedByte into the
// real text and graphics layers, in bytes per second.
#include "app/receive.h"
#include "colour/palette.h"
#include "input/terminal.h"
#include "options/display.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include "streams.h"
#include "offscreen_main.h"

namespace {
std::unique_ptr<Terminal> FreshTerminal()
{
    auto t = std::make_unique<Terminal>();
    SetupLayers(*t, DesignScreenFont());
    ResetTerminalCore(*t);
    t->screen.MoveCursor(1, ScreenRows);
    return t;
}

// The cursor on the last row: every line scrolls the whole screen.
std::string ScrollingLines()
{
    return Lines("", 2);
}

// Random cursor addressing with colour changes and a few characters.
std::string Addressing()
{
    std::string s;
    std::mt19937 rng(3);
    while (s.size() < (1u << 20)) {
        s += "\x1b[" + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 80) + "H";
        s += "\x1b[" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
        for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i)
            s.push_back(char(0x21 + rng() % 94));
    }
    return s;
}

// Text scrolling inside a region of rows 5..20.
std::string RegionText()
{
    return Lines("\x1b[5;20r\x1b[20;1H", 4);
}

// Short graphics commands: lines and points.
std::string GraphicsCommands()
{
    std::string s;
    std::mt19937 rng(5);
    while (s.size() < (1u << 20)) {
        if (rng() % 2)
            s += "\x10L " + std::to_string(rng() % 800) + " " + std::to_string(rng() % 528) + " " +
                 std::to_string(rng() % 800) + " " + std::to_string(rng() % 528) + "\r";
        else
            s += "\x10P " + std::to_string(rng() % 800) + " " + std::to_string(rng() % 528) + "\r";
    }
    return s;
}

// What full-screen programs on a Linux board send: frames in the line-drawing
// set, rows placed by VPA and CHA, attributes switched on and off, bracketed
// paste around prompts, window titles.
std::string LinuxConsoleScreens()
{
    std::string s;
    std::mt19937 rng(7);
    while (s.size() < (1u << 20)) {
        const int row = 1 + int(rng() % 20);
        s += "\x1b[" + std::to_string(row) + "d\x1b[" + std::to_string(1 + rng() % 40) + "G\x1b[0;7m\x1b(0l";
        s += std::string(30, 'q') + "k\x1b(B\x1b[27m";
        s += "\x1b[" + std::to_string(row + 1) + "d\x1b[1G\x1b(0x\x1b(B  item " + std::to_string(rng() % 1000) +
             "\x1b[1;4mbold\x1b[22;24m\x1b[K";
        s += "\x1b]0;board: ~\x07\x1b[?2004hboard$ ls\r\n\x1b[?2004l\r";
    }
    return s;
}

void Run(benchmark::State& state, const std::string& stream, bool linuxConsole = false)
{
    const std::unique_ptr<Terminal> terminal = FreshTerminal();
    Terminal& t = *terminal;
    t.console.enabled = linuxConsole;
    for (auto _ : state)
        for (char c : stream)
            DispatchReceivedByte(t, uint8_t(c));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
}

BENCHMARK_CAPTURE(Run, PlainText, PlainText())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ScrollingLines, ScrollingLines())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, AddressingAndColour, Addressing())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ScrollRegionText, RegionText())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, GraphicsCommands, GraphicsCommands())->Unit(benchmark::kMillisecond);
// The same streams with the Linux console mode on, and what a Linux board's
// programs send (without the mode that is mostly rejected sequences as text).
BENCHMARK_CAPTURE(Run, PlainText_LinuxConsole, PlainText(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ScrollingLines_LinuxConsole, ScrollingLines(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, AddressingAndColour_LinuxConsole, Addressing(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ScrollRegionText_LinuxConsole, RegionText(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, GraphicsCommands_LinuxConsole, GraphicsCommands(), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, LinuxConsoleScreens, LinuxConsoleScreens())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, LinuxConsoleScreens_LinuxConsole, LinuxConsoleScreens(), true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
