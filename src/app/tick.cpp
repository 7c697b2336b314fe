#include "app/tick.h"

#include "app/receive.h"
#include "base/clock.h"
#include "base/version.h"
#include "input/keyboard.h"
#include "input/terminal.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <algorithm>

bool TickParity = false;
bool FadeInActive = true;
int32_t FadeInDelay = -90;
int32_t BlinkPhase = 0;
int32_t LastBlinkPhase = 0;
int32_t ShownLinkState = -1;
uint64_t LastIdleTime = 0;

bool TickThrottled()
{
    TickParity = !TickParity;
    return ElapsedMs(LastIdleTime) > 100 && TickParity;
}

int FadeInStep(int alpha)
{
    if (!FadeInActive)
        return alpha;
    if (FadeInDelay < 0)
        FadeInDelay += Timer1Interval;
    else
        alpha = std::min(alpha + 17, 255);
    if (alpha == 255)
        FadeInActive = false;
    return alpha;
}

int ReceiveFillPercent()
{
    return std::min(int(int64_t(RxHeld()) * 100 / RxRingSize), 99);
}

void FollowFillLevel(Terminal& t, int percent)
{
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

void DrainReceiveRing(Terminal& t, uint64_t tickStart)
{
    if (t.keyboard.DisplayHold)
        return;
    int32_t read = RxRead.load(std::memory_order_relaxed);
    int32_t write = RxWrite.load(std::memory_order_acquire);
    while (ElapsedMs(tickStart) < 30) {
        if (read == write) {
            write = RxWrite.load(std::memory_order_acquire);
            if (read == write)
                break;
        }
        const uint8_t b = RxRing[read];
        read = (read + 1) % RxRingSize;
        RxRead.store(read, std::memory_order_release);
        DispatchReceivedByte(t, b);
    }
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
        title = PortName + ":" + std::to_string(PortBaud);
        caption = title + "   " + ProgramCaption();
        return true;
    }
    return false;
}
