/*
 * Gives millisecond time stamps from the monotonic clock, falling back to the time of day, along
 * with elapsed time and a sleep that resumes after signals.
 */
#include "app/clock.h"

#include <cerrno>
#include <ctime>
#include <sys/time.h>

uint64_t NowMs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0)
        return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // No monotonic clock: fall back to the time of day.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return uint64_t(tv.tv_sec) * 1000u + uint64_t(tv.tv_usec) / 1000u;
}

int64_t ElapsedMs(uint64_t stamp)
{
    // Unsigned subtraction wraps, and the signed cast turns that into a negative count: a stamp of
    // now + 5 gives -5.
    return int64_t(NowMs() - stamp);
}

void SleepMs(unsigned ms)
{
    timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}
