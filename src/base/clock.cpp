/*
 * Millisecond time from the monotonic clock, with the time of day as a fallback. The elapsed-time
 * and age helpers rest on differences of these stamps, and the sleep resumes after signals.
 * DurationText picks the largest unit present and formats the smaller ones below it.
 */
#include "base/clock.h"

#include "base/messages.h"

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
    // The unsigned subtraction wraps when stamp lies after now, and the cast to signed turns that
    // wrap into a negative count.
    return int64_t(NowMs() - stamp);
}

void SleepMs(unsigned ms)
{
    timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

uint64_t AgeMs(uint64_t stamp)
{
    const int64_t age = ElapsedMs(stamp);
    return age < 0 ? 0 : uint64_t(age);
}

std::string DurationText(uint64_t ms)
{
    const unsigned long long days = ms / 86400000u;
    const unsigned hours = unsigned(ms % 86400000u / 3600000u);
    const unsigned minutes = unsigned(ms % 3600000u / 60000u);
    const unsigned seconds = unsigned(ms % 60000u / 1000u);
    const unsigned millis = unsigned(ms % 1000u);
    // Example: 90061001 ms is 1 day, 1 h, 1 m, 1 s and 1 ms, which takes this first form, while
    // 62000 ms falls through to "1m 02s".
    if (days == 1)
        return FormatText("%llu day, %.2uh %.2um %.2us", days, hours, minutes, seconds);
    if (days >= 2)
        return FormatText("%llu days, %.2uh %.2um %.2us", days, hours, minutes, seconds);
    if (hours > 0)
        return FormatText("%uh %.2um %.2us", hours, minutes, seconds);
    if (minutes > 0)
        return FormatText("%um %.2us", minutes, seconds);
    if (seconds == 1)
        return "1 second";
    if (seconds > 1)
        return std::to_string(seconds) + " seconds";
    return std::to_string(millis) + " ms";
}
