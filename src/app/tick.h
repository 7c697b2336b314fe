#pragma once
// The main tick's own state and the parts of it that need no window: the
// throttle, the fade-in, the receive fill level, the scroll-up request and
// draining the receive ring.
#include <cstdint>
#include <string>

struct Terminal;

constexpr int MainTickInterval = 15;
// While nothing has happened for QuietAfterMs (nothing sent, no key, no
// click, nothing fading, counting down or queued, no backlog of received
// bytes), the tick sleeps until the next moment the window changes by time
// alone (a blink phase, a step of an age), at most QuietTickMs; received
// bytes and the user wake it at once.
constexpr int QuietTickMs = 50;
constexpr int64_t QuietAfterMs = 1000;
// The blink phase, 0..3, a quarter of a second each.
constexpr uint64_t BlinkPhaseMs = 250;

// The main tick's state; the initialisers are the start state.
struct TMainTick {
    bool TickParity = false;
    bool FadeInActive = true;
    int32_t FadeInDelay = -90;
    int32_t BlinkPhase = 0;
    int32_t LastBlinkPhase = 0;
    // The link state the caption shows; -1 before the first tick.
    int32_t ShownLinkState = -1;
    // Time of the application's last idle notification.
    uint64_t LastIdleTime = 0;
};

// The interval to the next run: MainTickInterval while busy, else
// msToNextChange kept within 1..QuietTickMs.
int NextTickInterval(bool busy, int64_t msToNextChange);
// The blink phase at time now (ms), and the milliseconds until it changes.
int32_t BlinkPhaseAt(uint64_t now);
int64_t MsToNextBlinkPhase(uint64_t now);

// Flips TickParity; true when this run should do nothing because the event
// loop has not been idle for over 100 ms (the body then runs every second call).
bool TickThrottled(TMainTick& tick);
// One fade-in step from the current alpha (0..255); returns the new alpha and
// clears FadeInActive once it is 255.
int FadeInStep(TMainTick& tick, int alpha);
// The receive ring's fill in percent, 0..99.
int ReceiveFillPercent();
// SkipDraw on at 99 %, off again only below 95 %.
void FollowFillLevel(Terminal& t, int percent);
// Scrolls the whole screen up one row while the request stands.
void ServeScrollUpRequest(Terminal& t);
// Hands received bytes to the dispatcher until the ring is empty or 30 ms
// have passed since tickStart; nothing while the display is held. Returns
// the number of bytes taken.
int64_t DrainReceiveRing(Terminal& t, uint64_t tickStart);

// The receive ring's figures on standard output for measuring scripts,
// switched on at start by KESTRIX_RING_STATS_MS (the least interval between
// two lines, in ms): "ring fill F taken T skipdraw S", F the bytes held, T
// the bytes the main tick has taken out since the start, S 1 while drawing
// is skipped. Off (interval 0) without the variable.
struct TRingStats {
    int intervalMs = 0;
    int64_t taken = 0;
    uint64_t lastLineMs = 0;

    // Counts the bytes of one drain and prints a line when one is due.
    void Serve(int64_t takenNow, bool skipDraw);
};
TRingStats RingStatsFromEnvironment();
std::string RingStatsLine(int32_t fill, int64_t taken, bool skipDraw);

// The program's name and version, "Kestrix64 0.2.0": the caption offline.
std::string ProgramCaption();
// The window caption and the application title for a link state; false for a
// state that changes nothing.
bool CaptionForLink(int linkState, std::string& caption, std::string& title);
