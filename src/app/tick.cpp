/*
 * Window-free steps of the main tick. TMainTick carries the tick's counters from one run to the
 * next. The receive ring in Link is consumed here, each byte going to DispatchReceivedByte, while
 * the ring's fill level switches drawing off and on and feeds optional statistics lines. The
 * caption helpers map a link state to the window caption and the title.
 */
#include "app/tick.h"

#include "app/receive.h"
#include "base/clock.h"
#include "base/version.h"
#include "input/keyboard.h"
#include "input/terminal.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int NextTickInterval(bool busy, int64_t msToNextChange)
{
    if (busy)
        return MainTickInterval;
    // Example: 7 ms to the next change gives 7, while 0 or a negative value gives 1 and 400 gives
    // QuietTickMs.
    return int(std::clamp<int64_t>(msToNextChange, 1, QuietTickMs));
}

int32_t BlinkPhaseAt(uint64_t now)
{
    // Example: now 1000 gives phase 0 (1000 / 250 = 4, and 4 % 4 = 0), and now 1300 gives phase 1.
    return int32_t((now / BlinkPhaseMs) % 4);
}

int64_t MsToNextBlinkPhase(uint64_t now)
{
    return int64_t(BlinkPhaseMs - now % BlinkPhaseMs);
}

bool TickThrottled(TMainTick& tick)
{
    tick.TickParity = !tick.TickParity;
    return ElapsedMs(tick.LastIdleTime) > 100 && tick.TickParity;
}

int FadeInStep(TMainTick& tick, int alpha)
{
    if (!tick.FadeInActive)
        return alpha;
    // FadeInDelay climbs from its negative start by one tick interval per call before alpha moves.
    // After that, alpha rises by 17 a step, so 0 reaches 255 in 15 steps.
    if (tick.FadeInDelay < 0)
        tick.FadeInDelay += MainTickInterval;
    else
        alpha = std::min(alpha + 17, 255);
    if (alpha == 255)
        tick.FadeInActive = false;
    return alpha;
}

int ReceiveFillPercent()
{
    // Held bytes are widened to 64 bits before being multiplied by 100, and the result is capped
    // at 99 so a full ring never reads 100.
    return std::min(int(int64_t(RxHeld()) * 100 / RxRingSize), 99);
}

void FollowFillLevel(Terminal& t, int percent)
{
    // Between 95 and 98, SkipDraw keeps its last value, so the flag does not flip back and forth
    // while the fill hovers near full.
    if (percent > 98)
        t.screen.SkipDraw = true;
    if (percent < 95)
        t.screen.SkipDraw = false;
}

void ServeScrollUpRequest(Terminal& t)
{
    if (!t.keyboard.ScrollUpRequest)
        return;
    TScreen& s = t.screen;
    if (s.CursorRow > 1) {
        s.ScrollArea(1, 1, ScreenCols, ScreenRows, 1);
        s.CursorRow = s.CursorRow - 1;
        s.CursorMoved = true;
    }
    t.keyboard.ScrollUpRequest = s.CursorRow > 1 && ElapsedMs(t.keyboard.LastKeyTime) < 1000;
}

int64_t DrainReceiveRing(Terminal& t, uint64_t tickStart)
{
    if (t.keyboard.DisplayHold)
        return 0;
    int64_t taken = 0;
    int32_t read = Link.RxRead.load(std::memory_order_relaxed);
    int32_t write = Link.RxWrite.load(std::memory_order_acquire);
    while (ElapsedMs(tickStart) < 30) {
        if (read == write) {
            // A ring that looks empty is re-read once before stopping, which picks up bytes the
            // writer added since the last load.
            write = Link.RxWrite.load(std::memory_order_acquire);
            if (read == write)
                break;
        }
        const uint8_t b = Link.RxRing[read];
        read = (read + 1) % RxRingSize;
        // Publishing the read index after each byte hands that slot back to the writer at once,
        // not only at the end of the drain.
        Link.RxRead.store(read, std::memory_order_release);
        ++taken;
        DispatchReceivedByte(t, b);
    }
    return taken;
}

std::string RingStatsLine(int32_t fill, int64_t taken, bool skipDraw)
{
    return "ring fill " + std::to_string(fill) + " taken " + std::to_string(taken) + " skipdraw " +
           (skipDraw ? "1" : "0") + "\n";
}

TRingStats RingStatsFromEnvironment()
{
    TRingStats stats;
    if (const char* value = std::getenv("KESTRIX_RING_STATS_MS"))
        stats.intervalMs = std::max(0, std::atoi(value));
    return stats;
}

void TRingStats::Serve(int64_t takenNow, bool skipDraw)
{
    taken += takenNow;
    if (intervalMs <= 0 || ElapsedMs(lastLineMs) < intervalMs)
        return;
    lastLineMs = NowMs();
    const std::string line = RingStatsLine(RxHeld(), taken, skipDraw);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string ProgramCaption()
{
    return VersionLine("Kestrix64");
}

bool CaptionForLink(int linkState, std::string& caption, std::string& title)
{
    if (linkState == LinkNone) {
        caption = ProgramCaption();
        title = "offline";
        return true;
    }
    if (linkState == LinkOpen) {
        title = Link.PortName + ":" + std::to_string(Link.PortBaud);
        caption = title + "   " + ProgramCaption();
        return true;
    }
    return false;
}
