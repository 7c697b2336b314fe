#include "app/tick.h"

#include "app/receive.h"
#include "base/clock.h"
#include "base/gccquirks.h"
#include "input/keyboard.h"
#include "screen/screen.h"
#include "screen/scroll.h"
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

namespace {
const char* const ProgramCaption = "Norvalis (LINUX)";
const char* const BuildCaption = "(build: 21-september-2021)  test";
}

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

void DrainReceiveRing(uint64_t tickStart)
{
    if (DisplayHold)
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
        DispatchReceivedByte(b);
    }
}

bool CaptionForLink(int linkState, std::string& caption, std::string& title)
{
    if (linkState == LinkNone) {
        KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
        caption = std::string(ProgramCaption) + "   " + BuildCaption;
        KESTRIX_GCC_STRING_COPY_END
        title = "offline";
        return true;
    }
    if (linkState == LinkOpen) {
        title = PortName + ":" + std::to_string(PortBaud);
        caption = title + "   " + ProgramCaption + "   " + BuildCaption;
        return true;
    }
    return false;
}
