// Time as the program keeps and shows it.
#include "base/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(Clock, DurationText)
{
    // Below one second the text is in ms; whole seconds are truncated, so 1500 gives "1 second"
    // and 59999 gives "59 seconds". From one minute on, smaller units get two digits. UINT64_MAX
    // checks that the largest input still gives an exact text.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 ms"},
        {250, "250 ms"},
        {999, "999 ms"},
        {1000, "1 second"},
        {1500, "1 second"},
        {5400, "5 seconds"},
        {59999, "59 seconds"},
        {62000, "1m 02s"},
        {3723000, "1h 02m 03s"},
        {86400000, "1 day, 00h 00m 00s"},
        {90061000, "1 day, 01h 01m 01s"},
        {2 * 86400000ull + 59000, "2 days, 00h 00m 59s"},
        {UINT64_MAX, "213503982334 days, 14h 25m 51s"},
    };
    for (auto [ms, text] : cases)
        EXPECT_EQ(DurationText(ms), text) << ms;
}

TEST(Clock, AgeIsNeverNegative)
{
    // A time in the future gives zero rather than a wrapped-around unsigned difference.
    EXPECT_EQ(AgeMs(NowMs() + 5000), 0u);
    const uint64_t age = AgeMs(NowMs() - 2000);
    EXPECT_GE(age, 2000u);
    // The upper bound leaves room for a slow run but catches a result far off the 2000 ms
    // expected.
    EXPECT_LT(age, 60000u);
}
