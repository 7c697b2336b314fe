#include "serial/rings.h"

#include "base/clock.h"

uint8_t RxRing[RxRingSize];
uint8_t TxRing[TxRingSize];
std::atomic<int32_t> RxWrite{0};
std::atomic<int32_t> RxRead{0};
std::atomic<int32_t> TxWrite{0};
std::atomic<int32_t> TxRead{0};
std::atomic<bool> SerialPause{false};
std::atomic<uint8_t> SerialAckCountdown{0};

namespace {
// Where the serial thread is to move TxRead when it next can: the TxWrite of
// a reset it did not answer in time; -1 when there is nothing to drop.
std::atomic<int32_t> TxDropTo{-1};
}

int32_t RingHeld(int32_t write, int32_t read, int32_t size)
{
    const int32_t held = write - read;
    return held < 0 ? held + size : held;
}

int32_t RxHeld()
{
    return RingHeld(RxWrite.load(std::memory_order_acquire), RxRead.load(std::memory_order_relaxed), RxRingSize);
}

int32_t TxHeld()
{
    return RingHeld(TxWrite.load(std::memory_order_relaxed), TxRead.load(std::memory_order_acquire), TxRingSize);
}

bool TxEnqueue(const uint8_t* data, int length, TxWait wait)
{
    if (length < 0)
        length = 0;
    if (length > 255)
        length = 255;
    const uint64_t t0 = NowMs();
    // Accept once the bytes already queued fall below the string's own length
    // plus 16: the ring never holds more than a few hundred bytes, so a slow
    // device paces the sender instead of filling the ring.
    while (TxHeld() >= length + 16) {
        if (wait == TxWait::Never)
            return false;
        SleepMs(20);
        if (ElapsedMs(t0) > 200)
            return false;
    }
    int32_t w = TxWrite.load(std::memory_order_relaxed);
    for (int i = 0; i < length; ++i) {
        TxRing[w] = data[i];
        w = (w + 1) % TxRingSize;
    }
    TxWrite.store(w, std::memory_order_release);
    return true;
}

bool TxEnqueue(std::string_view s, TxWait wait)
{
    return TxEnqueue(reinterpret_cast<const uint8_t*>(s.data()), int(s.size() > 255 ? 255 : s.size()), wait);
}

bool RxPush(uint8_t b)
{
    const int32_t w = RxWrite.load(std::memory_order_relaxed);
    const int32_t next = (w + 1) % RxRingSize;
    if (next == RxRead.load(std::memory_order_acquire))
        return false;
    RxRing[w] = b;
    RxWrite.store(next, std::memory_order_release);
    return true;
}

void RxDiscard()
{
    RxRead.store(RxWrite.load(std::memory_order_acquire), std::memory_order_release);
}

bool AwaitSerialPasses()
{
    SerialAckCountdown.store(3);
    const uint64_t t0 = NowMs();
    while (SerialAckCountdown.load() != 0) {
        if (ElapsedMs(t0) > AwaitLimitMs)
            return false;
        // A pass takes about 20 ms: no need to burn the user-interface
        // thread's core while waiting for three.
        SleepMs(1);
    }
    return true;
}

void EmptyRingsUnattended()
{
    SerialPause = false;
    SerialAckCountdown = 0;
    TxDropTo = -1;
    RxRead.store(RxWrite.load(std::memory_order_acquire), std::memory_order_release);
    TxWrite.store(TxRead.load(std::memory_order_acquire), std::memory_order_release);
}

void ResetRings()
{
    SerialPause.store(true);
    const bool answered = AwaitSerialPasses();
    // RxRead is ours: the received bytes go at once either way.
    RxDiscard();
    if (answered)
        TxWrite.store(TxRead.load(std::memory_order_acquire), std::memory_order_release);
    else
        TxDropTo.store(TxWrite.load(std::memory_order_relaxed));
    SerialPause.store(false);
}

void ServeTxDrop()
{
    const int32_t to = TxDropTo.exchange(-1);
    if (to >= 0)
        TxRead.store(to, std::memory_order_release);
}
