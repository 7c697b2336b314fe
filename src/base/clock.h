#pragma once
// The one clock of the program: milliseconds of the system's monotonic clock.
// Every time stamp is an unsigned 64-bit count of these milliseconds.
#include <cstdint>
#include <string>

uint64_t NowMs();
// now - stamp, as a signed count (a stamp set in the future gives a negative value).
int64_t ElapsedMs(uint64_t stamp);
// Sleeps at least ms milliseconds; restarted when a signal interrupts it.
void SleepMs(unsigned ms);
// The time since a stamp, never negative (a stamp from the future counts as now).
uint64_t AgeMs(uint64_t stamp);

// A long duration as days, hours, minutes and seconds ("1 day, 01h 01m 01s",
// "1m 02s", "5 seconds", "250 ms").
std::string DurationText(uint64_t ms);
