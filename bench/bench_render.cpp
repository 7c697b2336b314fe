// kestrix64-render's own work beside the receive path it is built on, in one
// process, on the same 20 MiB of scrolling lines:
//   ReceivePath    the bytes through DispatchReceivedByte from memory (a
//                  fresh terminal each time), as bench_dispatch measures it;
//   RenderCommand  the whole command through RunRender: the file read in
//                  blocks, the same bytes received, the PNG, the text and the
//                  cursor written.
// The two run interleaved, so the load of a shared machine weighs on both.
// Only the start of a process (Qt, fonts) is left out; bench/
// render_throughput.py times the real program.
//
//   bench_render [benchmark options]
//   bench_render --write-stream FILE     writes the stream and exits
#include "app/receive.h"
#include "colour/palette.h"
#include "render/render.h"
#include "render/rendersession.h"
#include "input/terminal.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include "streams.h"

namespace {
constexpr size_t StreamSize = size_t(20) << 20;

// The cursor on the last row, then lines that each scroll the whole screen.
const std::string& Stream()
{
    static const std::string s = Lines("\x1b[24;1H", 2, StreamSize).substr(0, StreamSize);
    return s;
}

bool WriteStream(const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    f << Stream();
    return bool(f.flush());
}

// A folder of our own holding the stream as a file, and the command's PNG;
// removed at exit.
struct TScratch {
    std::string dir;

    TScratch()
    {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/kestrix-bench-XXXXXX");
        if (!mkdtemp(pattern.data()) || !WriteStream(pattern + "/lines.bin")) {
            std::perror("scratch folder");
            std::exit(1);
        }
        dir = pattern;
    }
    ~TScratch()
    {
        for (const char* name : {"/lines.bin", "/screen.png"})
            std::remove((dir + name).c_str());
        rmdir(dir.c_str());
    }
};

const std::string& ScratchDir()
{
    static const TScratch scratch;
    return scratch.dir;
}

void ReceivePath(benchmark::State& state)
{
    const std::string& s = Stream();
    for (auto _ : state) {
        // A terminal of its own for each run, as the command makes one.
        const auto terminal = std::make_unique<Terminal>();
        StartRenderTerminal(*terminal, DesignLook());
        for (char c : s)
            DispatchReceivedByte(*terminal, uint8_t(c));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

void RenderCommand(benchmark::State& state)
{
    const std::string& dir = ScratchDir();
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::vector<std::string> args{"-o", dir + "/screen.png", "--text", "--cursor", dir + "/lines.bin"};
    for (auto _ : state)
        if (RunRender(args, TRenderStdio{STDIN_FILENO, devnull, STDERR_FILENO}) != RenderDone)
            state.SkipWithError("kestrix64-render failed");
    close(devnull);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Stream().size()));
}
}

BENCHMARK(ReceivePath)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RenderCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-stream") == 0)
        return WriteStream(argv[2]) ? 0 : 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Five runs of each, interleaved, unless the command line says otherwise
    // (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
