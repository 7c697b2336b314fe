#pragma once
// The one clock of the program: milliseconds of the system's monotonic clock.
// Every time stamp is an unsigned 64-bit count of these milliseconds.
#include <cstdint>

uint64_t NowMs();
// now - stamp, as a signed count (a stamp set in the future gives a negative value).
int64_t ElapsedMs(uint64_t stamp);
// Sleeps at least ms milliseconds; restarted when a signal interrupts it.
void SleepMs(unsigned ms);
