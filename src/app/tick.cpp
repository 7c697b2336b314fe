#include "app/tick.h"

#include "app/receive.h"
#include "base/clock.h"
#include "input/keyboard.h"
#include "screen/screen.h"
#include "screen/scroll.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TMainTick MainTick;

namespace {
const char* const ProgramCaption = "Norvalis (LINUX)";
const char* const BuildCaption = "(build: 21-september-2021)  test";
}

bool TickThrottled()
{
    MainTick.TickParity = !MainTick.TickParity;
    return ElapsedMs(MainTick.LastIdleTime) > 100 && MainTick.TickParity;
}

int FadeInStep(int alpha)
{
    if (!MainTick.FadeInActive)
        return alpha;
    if (MainTick.FadeInDelay < 0)
        MainTick.FadeInDelay += Timer1Interval;
    else
        alpha = std::min(alpha + 17, 255);
    if (alpha == 255)
        MainTick.FadeInActive = false;
    return alpha;
}

int ReceiveFillPercent()
{
    return std::min(int(int64_t(RxHeld()) * 100 / RxRingSize), 99);
}

void FollowFillLevel(int percent)
{
    if (percent > 98)
        SkipDraw = true;
    if (percent < 95)
        SkipDraw = false;
}

void ServeScrollUpRequest()
{
    if (!ScrollUpRequest)
        return;
    if (CursorRow > 1) {
        ScrollArea(1, 1, 80, 24, 1);
        CursorRow = CursorRow - 1;
        CursorMoved = true;
    }
    ScrollUpRequest = CursorRow > 1 && ElapsedMs(LastKeyTime) < 1000;
}

int64_t DrainReceiveRing(uint64_t tickStart)
{
    if (DisplayHold)
        return 0;
    int64_t taken = 0;
    int32_t read = Link.RxRead.load(std::memory_order_relaxed);
    int32_t write = Link.RxWrite.load(std::memory_order_acquire);
    while (ElapsedMs(tickStart) < 30) {
        if (read == write) {
            write = Link.RxWrite.load(std::memory_order_acquire);
            if (read == write)
                break;
        }
        const uint8_t b = Link.RxRing[read];
        read = (read + 1) % RxRingSize;
        Link.RxRead.store(read, std::memory_order_release);
        ++taken;
        DispatchReceivedByte(b);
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

void TRingStats::Serve(int64_t takenNow)
{
    taken += takenNow;
    if (intervalMs <= 0 || ElapsedMs(lastLineMs) < intervalMs)
        return;
    lastLineMs = NowMs();
    const std::string line = RingStatsLine(RxHeld(), taken, SkipDraw);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool CaptionForLink(int linkState, std::string& caption, std::string& title)
{
    if (linkState == LinkNone) {
        caption = std::string(ProgramCaption) + "   " + BuildCaption;
        title = "offline";
        return true;
    }
    if (linkState == LinkOpen) {
        title = Link.PortName + ":" + std::to_string(Link.PortBaud);
        caption = title + "   " + ProgramCaption + "   " + BuildCaption;
        return true;
    }
    return false;
}
