#include "serial/rings.h"

#include "base/clock.h"

TSerialLink Link;

int32_t RingHeld(int32_t write, int32_t read, int32_t size)
{
    const int32_t held = write - read;
    return held < 0 ? held + size : held;
}

int32_t RxHeld()
{
    return RingHeld(Link.RxWrite.load(std::memory_order_acquire), Link.RxRead.load(std::memory_order_relaxed), RxRingSize);
}

int32_t TxHeld()
{
    return RingHeld(Link.TxWrite.load(std::memory_order_relaxed), Link.TxRead.load(std::memory_order_acquire), TxRingSize);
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
    int32_t w = Link.TxWrite.load(std::memory_order_relaxed);
    for (int i = 0; i < length; ++i) {
        Link.TxRing[w] = data[i];
        w = (w + 1) % TxRingSize;
    }
    Link.TxWrite.store(w, std::memory_order_release);
    return true;
}

bool TxEnqueue(std::string_view s, TxWait wait)
{
    return TxEnqueue(reinterpret_cast<const uint8_t*>(s.data()), int(s.size() > 255 ? 255 : s.size()), wait);
}

bool RxPush(uint8_t b)
{
    const int32_t w = Link.RxWrite.load(std::memory_order_relaxed);
    const int32_t next = (w + 1) % RxRingSize;
    if (next == Link.RxRead.load(std::memory_order_acquire))
        return false;
    Link.RxRing[w] = b;
    Link.RxWrite.store(next, std::memory_order_release);
    return true;
}

void RxDiscard()
{
    Link.RxRead.store(Link.RxWrite.load(std::memory_order_acquire), std::memory_order_release);
}

bool AwaitSerialPasses()
{
    Link.SerialAckCountdown.store(3);
    const uint64_t t0 = NowMs();
    while (Link.SerialAckCountdown.load() != 0) {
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
    Link.SerialPause = false;
    Link.SerialAckCountdown = 0;
    Link.TxDropTo = -1;
    Link.RxRead.store(Link.RxWrite.load(std::memory_order_acquire), std::memory_order_release);
    Link.TxWrite.store(Link.TxRead.load(std::memory_order_acquire), std::memory_order_release);
}

void ResetRings()
{
    Link.SerialPause.store(true);
    const bool answered = AwaitSerialPasses();
    // Link.RxRead is ours: the received bytes go at once either way.
    RxDiscard();
    if (answered)
        Link.TxWrite.store(Link.TxRead.load(std::memory_order_acquire), std::memory_order_release);
    else
        Link.TxDropTo.store(Link.TxWrite.load(std::memory_order_relaxed));
    Link.SerialPause.store(false);
}

void ServeTxDrop()
{
    const int32_t to = Link.TxDropTo.exchange(-1);
    if (to >= 0)
        Link.TxRead.store(to, std::memory_order_release);
}
