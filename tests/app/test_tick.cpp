// The main tick's core: throttle, fade-in, fill level and Term().screen.SkipDraw, the
// scroll-up request, draining the receive ring and the caption.
#include "support/screen_fixture.h"

#include "base/clock.h"
#include "app/tick.h"
#include "input/keyboard.h"
#include "screen/screen.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <cstdlib>
#include <tuple>
#include <fstream>
#include <regex>

namespace {
// The version of the newest entry of the Debian changelog, "0.2.0" from
// "kestrix64 (0.2.0) unstable; urgency=medium".
std::string ChangelogVersion()
{
    // Without KESTRIX_SOURCE_DIR the path is taken from the working directory; a missing file
    // leaves the first line empty and the result empty, which the caption test's format check then
    // reports.
    const char* source = std::getenv("KESTRIX_SOURCE_DIR");
    std::ifstream changelog(std::string(source ? source : ".") + "/packaging/changelog");
    std::string first;
    std::getline(changelog, first);
    std::smatch match;
    // The group takes everything between the parentheses that follow the package name.
    return std::regex_search(first, match, std::regex(R"(^kestrix64 \(([^)]+)\) )")) ? match[1].str() : "";
}

class Tick : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
    }

    TMainTick tick;
};
}

TEST_F(Tick, FadeInReachesFullOpacityOnTheTwentyFirstRun)
{
    int alpha = 0;
    int runs = 0;
    while (tick.FadeInActive && runs < 100) {
        alpha = FadeInStep(tick, alpha);
        ++runs;
        if (runs == 6) {
            EXPECT_EQ(alpha, 0) << "six runs of delay";
        }
    }
    // Alpha stays 0 for six runs and reaches 255 on run 21, after which FadeInActive is false and
    // a further step leaves it at 255.
    EXPECT_EQ(runs, 21);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(FadeInStep(tick, alpha), 255);
}

TEST_F(Tick, ThrottleSkipsEverySecondRunWhileTheLoopIsBusy)
{
    tick.LastIdleTime = NowMs();
    EXPECT_FALSE(TickThrottled(tick));
    EXPECT_FALSE(TickThrottled(tick));
    // With the last idle time 500 ms back every second run is skipped, 5 of 10; with a fresh idle
    // time none is.
    tick.LastIdleTime = NowMs() - 500;
    int skipped = 0;
    for (int i = 0; i < 10; ++i)
        skipped += TickThrottled(tick);
    EXPECT_EQ(skipped, 5);
}

TEST_F(Tick, QuietIntervalReachesTheNextShownChangeWithinItsBounds)
{
    // A busy loop always uses MainTickInterval; otherwise the due time is used as it is, raised to
    // at least 1 ms, and a due time of INT64_MAX gives QuietTickMs.
    const std::tuple<bool, int64_t, int> cases[] = {
        {true, 7, MainTickInterval}, {true, 500, MainTickInterval}, {false, 7, 7},   {false, 0, 1},
        {false, -20, 1},             {false, 49, 49},               {false, 50, 50}, {false, INT64_MAX, QuietTickMs},
    };
    for (auto [busy, due, interval] : cases)
        EXPECT_EQ(NextTickInterval(busy, due), interval) << busy << " " << due;
    for (uint64_t now : {0ull, 1ull, 249ull, 250ull, 999ull, 123456789ull}) {
        // The wait reaches exactly the next of the four blink phases: one millisecond earlier
        // still shows the current phase.
        const int64_t due = MsToNextBlinkPhase(now);
        ASSERT_GE(due, 1) << now;
        ASSERT_LE(due, int64_t(BlinkPhaseMs)) << now;
        EXPECT_EQ(BlinkPhaseAt(now + due - 1), BlinkPhaseAt(now)) << now;
        EXPECT_EQ(BlinkPhaseAt(now + due), (BlinkPhaseAt(now) + 1) % 4) << now;
    }
}

TEST_F(Tick, FillPercentAndSkipDrawHysteresis)
{
    Link.RxRead = 0;
    Link.RxWrite = 200000;
    // The held bytes are RxWrite minus RxRead: 200000 give 76% and a ring full but for one byte
    // gives 99%.
    EXPECT_EQ(ReceiveFillPercent(), 76);
    Link.RxWrite = RxRingSize - 1;
    EXPECT_EQ(ReceiveFillPercent(), 99);
    // Held count across the wrap of the indexes.
    Link.RxRead = 100;
    Link.RxWrite = 50;
    EXPECT_EQ(ReceiveFillPercent(), 99);

    struct Step {
        int percent;
        bool skip;
    } steps[] = {{50, false}, {98, false}, {99, true}, {96, true}, {95, true}, {94, false}, {98, false}};
    // Drawing is skipped from 99% on and stays skipped down to 95%; it resumes only at 94%, and a
    // later 98% does not skip again.
    for (const Step& s : steps) {
        FollowFillLevel(Term(), s.percent);
        EXPECT_EQ(Term().screen.SkipDraw, s.skip) << s.percent << "%";
    }
}

TEST_F(Tick, DrainHandsBytesToTheScreenUnlessHeld)
{
    // A budget that starts a minute from now cannot run out, however slowly
    // the first glyphs are drawn (an emulated 32-bit run is slow).
    const uint64_t freshBudget = NowMs() + 60000;
    PushReceived("hello");
    Term().keyboard.DisplayHold = true;
    // DrainReceiveRing returns how many bytes it handed to the screen; while the display is held
    // it takes none and all five stay in the ring.
    EXPECT_EQ(DrainReceiveRing(Term(), freshBudget), 0);
    EXPECT_EQ(RxHeld(), 5);
    Term().keyboard.DisplayHold = false;
    EXPECT_EQ(DrainReceiveRing(Term(), freshBudget), 5);
    EXPECT_EQ(RxHeld(), 0);
    EXPECT_EQ(ScreenRow(1).substr(0, 6), "hello ");
    // A run whose budget is already spent takes nothing.
    PushReceived("more");
    EXPECT_EQ(DrainReceiveRing(Term(), NowMs() - 40), 0);
    EXPECT_EQ(RxHeld(), 4);
}

TEST_F(Tick, RingStatsLinesCountWhatWasTakenAndComeOnlyWhenDue)
{
    // 3000000000 does not fit a 32-bit int, so the taken count must reach the line in a wider type
    // to print whole.
    EXPECT_EQ(RingStatsLine(12, 3000000000, true), "ring fill 12 taken 3000000000 skipdraw 1\n");
    EXPECT_EQ(RingStatsLine(0, 0, false), "ring fill 0 taken 0 skipdraw 0\n");

    TRingStats off;
    // A default TRingStats has no interval: Serve still adds each count to taken but writes no
    // line, so lastLineMs stays 0.
    off.Serve(7, false);
    off.Serve(5, false);
    EXPECT_EQ(off.taken, 12);
    EXPECT_EQ(off.lastLineMs, 0u) << "no line while switched off";

    TRingStats on{60000};
    // The first Serve writes a line at once and stamps lastLineMs; the second, within the 60000 ms
    // interval, writes none.
    on.Serve(1, false);
    const uint64_t first = on.lastLineMs;
    EXPECT_NE(first, 0u);
    on.Serve(1, false);
    EXPECT_EQ(on.lastLineMs, first) << "the next line waits for the interval";
    EXPECT_EQ(on.taken, 2);

    setenv("KESTRIX_RING_STATS_MS", "25", 1);
    EXPECT_EQ(RingStatsFromEnvironment().intervalMs, 25);
    // A negative value and an unset variable both switch the lines off.
    setenv("KESTRIX_RING_STATS_MS", "-3", 1);
    EXPECT_EQ(RingStatsFromEnvironment().intervalMs, 0);
    unsetenv("KESTRIX_RING_STATS_MS");
    EXPECT_EQ(RingStatsFromEnvironment().intervalMs, 0);
}

TEST_F(Tick, ScrollUpRequestScrollsTheWholeScreenOneRowPerRun)
{
    for (int r = 1; r <= 24; ++r) {
        Term().screen.MoveCursor(1, r);
        Put(std::string(1, char('a' + r - 1)));
    }
    // The scroll region of rows 5 to 10 does not limit the request: the whole screen moves.
    Term().screen.ScrollTop = 5;
    Term().screen.ScrollBottom = 10;
    Term().screen.MoveCursor(3, 10);
    Term().keyboard.LastKeyTime = NowMs();
    Term().keyboard.ScrollUpRequest = true;
    int runs = 0;
    while (Term().keyboard.ScrollUpRequest && runs < 50) {
        ServeScrollUpRequest(Term());
        ++runs;
    }
    // Each run moves the screen up one row and the cursor with it; from row 10 that takes 9 runs,
    // leaving the j from row 10 on row 1, the x from row 24 on row 15 and row 16 blank.
    EXPECT_EQ(runs, 9);
    EXPECT_EQ(Term().screen.CursorRow, 1);
    EXPECT_EQ(ScreenRow(1)[0], 'j');
    EXPECT_EQ(ScreenRow(15)[0], 'x');
    EXPECT_EQ(ScreenRow(16)[0], ' ');

    // A request more than a second after the last key ends after one step.
    Term().screen.MoveCursor(1, 10);
    // With the last key 2000 ms old the request is served once and cleared, taking the cursor from
    // row 10 to 9.
    Term().keyboard.LastKeyTime = NowMs() - 2000;
    Term().keyboard.ScrollUpRequest = true;
    ServeScrollUpRequest(Term());
    EXPECT_FALSE(Term().keyboard.ScrollUpRequest);
    EXPECT_EQ(Term().screen.CursorRow, 9);
}

TEST_F(Tick, CaptionIsTheProgramAndThePackagesVersion)
{
    const std::string version = ChangelogVersion();
    ASSERT_TRUE(std::regex_match(version, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)"))) << "changelog: " << version;
    EXPECT_EQ(ProgramCaption(), "Kestrix64 " + version);
}

TEST_F(Tick, CaptionFollowsTheLinkState)
{
    std::string caption, title;
    ASSERT_TRUE(CaptionForLink(LinkNone, caption, title));
    EXPECT_EQ(caption, ProgramCaption());
    EXPECT_EQ(title, "offline");
    Link.PortName = "/dev/ttyUSB0";
    Link.PortBaud = 115200;
    // An open link's title is port:baud, and the caption puts it three spaces before the program
    // caption.
    ASSERT_TRUE(CaptionForLink(LinkOpen, caption, title));
    EXPECT_EQ(title, "/dev/ttyUSB0:115200");
    EXPECT_EQ(caption, "/dev/ttyUSB0:115200   " + ProgramCaption());
    EXPECT_FALSE(CaptionForLink(2, caption, title)) << "no such state";
    // Link is shared by every test, so the port name and baud are cleared again here.
    Link.PortName.clear();
    Link.PortBaud = 0;
}
