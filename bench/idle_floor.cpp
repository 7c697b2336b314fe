// The cost of the program's rhythm alone: a Qt event loop with the same
// timers (15 ms, 300 ms, 300 ms) whose handlers do nothing, and a thread
// that wakes every 20 ms like the serial passes, reading a port when one is
// named. Prints the CPU time the process used as a share of one core; it is
// the floor under the idle cost of Kestrix64 on the machine it runs on.
//
//   idle_floor [seconds] [port]     (QT_QPA_PLATFORM picks the platform)
#include "base/clock.h"

#include <QGuiApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Passes(const std::atomic<bool>& stop, int fd, std::atomic<uint64_t>& heartbeat)
{
    char buffer[250];
    while (!stop.load()) {
        if (fd >= 0)
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        SleepMs(20);
        heartbeat.store(NowMs());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int fd = argc > 2 ? ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
    if (argc > 2 && fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    QGuiApplication app(argc, argv);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> heartbeat{0};
    std::thread passes(Passes, std::cref(stop), fd, std::ref(heartbeat));

    QTimer tick, paste, reports;
    for (auto [timer, ms] : {std::pair{&tick, 15}, {&paste, 300}, {&reports, 300}}) {
        QObject::connect(timer, &QTimer::timeout, [] {});
        timer->start(ms);
    }
    const double cpu0 = CpuSeconds();
    const uint64_t t0 = NowMs();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = double(NowMs() - t0) / 1000.0;
    stop.store(true);
    passes.join();
    std::printf("%.2f CPU s in %.1f s = %.2f %% of a core\n", cpu, wall, 100.0 * cpu / wall);
    return 0;
}
