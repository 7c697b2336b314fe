#include "serial/serialthread.h"

#include "base/clock.h"
#include "base/flags.h"
#include "base/worker.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <QThread>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>


SerialIoCall SerialReadCall = [](int fd, void* buf, size_t count) { return ::read(fd, buf, count); };
SerialIoCall SerialWriteCall = [](int fd, void* buf, size_t count) { return ::write(fd, buf, count); };

namespace {
constexpr int ChunkSize = SerialChunkSize;

class TSerialThread : public QThread {
protected:
    void run() override
    {
        RunUntilStopped(Link.SerialStopRequest, SerialPass);
    }
};

enum class IoOutcome { Moved, Nothing, Failed };

// A non-blocking descriptor that has nothing to give or no room to take, or a
// call interrupted by a signal, is not a fault of the device: the bytes stay
// where they are and the next pass tries again.
IoOutcome Classify(ssize_t n, int error)
{
    if (n > 0)
        return IoOutcome::Moved;
    if (n == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
        return IoOutcome::Nothing;
    return IoOutcome::Failed;
}

void CountDownAck()
{
    uint8_t v = Link.SerialAckCountdown.load();
    while (v != 0 && !Link.SerialAckCountdown.compare_exchange_weak(v, uint8_t(v - 1))) {
    }
}

void CountLineFeed()
{
    int32_t v = Link.PasteLinesPending.load();
    while (v > 0 && !Link.PasteLinesPending.compare_exchange_weak(v, v - 1)) {
    }
}

// Added to Link.FdInUse when the user-interface thread has closed the link
// while this thread was inside a call on it, and left the close to us. A
// failure is never recorded for a descriptor that is already being closed.
constexpr int CloseAfterUse = 1 << 30;

void EndPortUse();

// The open port's descriptor, marked as in use for one call; -1 when the
// link is not open (or no longer, or broken and not yet dealt with).
int BeginPortUse()
{
    const int fd = Link.PortFd.load();
    if (fd < 0 || Link.FailurePending.load())
        return -1;
    Link.FdInUse.store(fd);
    if (Link.PortFd.load() == fd && LinkIsOpen())
        return fd;
    EndPortUse(); // closed meanwhile: the close may have been left to us
    return -1;
}

void EndPortUse()
{
    const int held = Link.FdInUse.exchange(-1);
    if (held < 0 || !(held & CloseAfterUse))
        return;
    Link.SerialPhase.store(PhaseClose);
    ::close(held & ~CloseAfterUse);
    Link.SerialPhase.store(PhaseNone);
}

// A call on descriptor fd failed with errno `error`: recorded for the
// user-interface thread, unless that thread is closing the link already.
void FailLink(int fd, bool write, int error)
{
    {
        std::lock_guard<std::mutex> hold(Link.FailureLock);
        if (Link.FdInUse.load() != fd || Link.FailurePending.load())
            return;
        Link.Failure = {fd, write, error};
        Link.FailurePending.store(true);
    }
    WakeReader();
}

void StoreReceived(const uint8_t* chunk, int n)
{
    Link.LastRxTime.store(NowMs());
    if (Flags.DiagnosticsMode.load() == 1)
        DumpRxChunk(chunk, n);
    for (int i = 0; i < n; ++i) {
        if (chunk[i] == 0x0A)
            CountLineFeed();
        RxPush(chunk[i]);
    }
}

// Reads while data keeps arriving, until deadline. Returns the time it ended.
uint64_t ReadPhase(uint64_t tNow, uint64_t deadline)
{
    uint8_t* buffer = Link.ReadBuffer;
    bool more = true;
    bool received = false;
    while (more && LinkIsOpen()) {
        // Bytes the receive ring has no room for stay queued at the device
        // (a pseudo-terminal or USB adapter then holds the sender back)
        // instead of being read only to be dropped.
        const int room = RxRingSize - 1 - RxHeld();
        if (room <= 0)
            break;
        const int fd = BeginPortUse();
        if (fd < 0)
            break;
        Link.SerialInRead.store(true);
        Link.SerialPhase.store(PhaseRead);
        const ssize_t n = SerialReadCall(fd, buffer, size_t(room < ChunkSize ? room : ChunkSize));
        const int err = errno;
        Link.SerialPhase.store(PhaseNone);
        const IoOutcome outcome = Classify(n, err);
        if (outcome == IoOutcome::Moved) {
            StoreReceived(buffer, int(n));
            received = true;
        } else if (outcome == IoOutcome::Failed)
            FailLink(fd, false, err);
        EndPortUse();
        tNow = NowMs();
        Link.SerialInRead.store(false);
        more = outcome == IoOutcome::Moved && tNow <= deadline;
    }
    if (received)
        WakeReader();
    return tNow;
}

int CopyQueued(uint8_t* buffer)
{
    const int32_t write = Link.TxWrite.load(std::memory_order_acquire);
    int32_t read = Link.TxRead.load(std::memory_order_relaxed);
    int c = 0;
    while (c < ChunkSize && read != write) {
        buffer[c++] = Link.TxRing[read];
        read = (read + 1) % TxRingSize;
    }
    return c;
}

uint64_t WritePhase(uint64_t tNow, uint64_t deadline)
{
    uint8_t* buffer = Link.WriteBuffer;
    while (LinkIsOpen() && tNow < deadline) {
        // Bytes dropped by a reset that could not wait for this thread go now,
        // before anything is copied.
        ServeTxDrop();
        if (TxHeld() == 0)
            break;
        const int fd = BeginPortUse();
        if (fd < 0)
            break;
        Link.SerialInWrite.store(true);
        const int c = CopyQueued(buffer);
        Link.SerialPhase.store(PhaseWrite);
        const ssize_t n = SerialWriteCall(fd, buffer, size_t(c));
        const int err = errno;
        Link.SerialPhase.store(PhaseNone);
        const IoOutcome outcome = Classify(n, err);
        if (outcome == IoOutcome::Moved) {
            Link.LastTxTime.store(NowMs());
            const int32_t read = Link.TxRead.load(std::memory_order_relaxed);
            Link.TxRead.store(int32_t((read + n) % TxRingSize), std::memory_order_release);
        } else if (outcome == IoOutcome::Failed) {
            FailLink(fd, true, err);
        }
        EndPortUse();
        tNow = NowMs();
        Link.SerialInWrite.store(false);
        // A device with no room now gets its next chance in the next pass.
        if (outcome == IoOutcome::Nothing)
            break;
    }
    return tNow;
}

const char* ControlName(uint8_t b)
{
    switch (b) {
    case 0x07: return "<BEL>";
    case 0x08: return "<BS>";
    case 0x09: return "<TAB>";
    case 0x0A: return "<LF>";
    case 0x0D: return "<CR>";
    case 0x1B: return "<ESC>";
    case 0x7F: return "<DEL>";
    default: return nullptr;
    }
}
}

void SerialPass()
{
    while (Link.SerialPause.load() && !Link.SerialStopRequest.load()) {
        SleepMs(20);
        CountDownAck();
    }
    ServeTxDrop();
    const uint64_t t0 = NowMs();
    uint64_t tNow = t0;
    if (LinkIsOpen())
        tNow = ReadPhase(tNow, t0 + 10);
    tNow = WritePhase(tNow, tNow + 10);
    if (LinkIsOpen()) {
        const int64_t spent = int64_t(tNow - t0);
        SleepMs(unsigned(spent >= 10 ? 10 : 20 - spent));
    } else {
        SleepMs(20);
    }
    CountDownAck();
    Link.SerialHeartbeat.store(NowMs());
}

int OpenReaderWake()
{
    int fd = Link.ReaderWakeFd.load();
    if (fd >= 0)
        return fd;
    fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    int expected = -1;
    if (!Link.ReaderWakeFd.compare_exchange_strong(expected, fd)) {
        ::close(fd);
        return expected;
    }
    return fd;
}

void ReaderSleeps()
{
    Link.ReaderAsleep.store(true);
}

void TakeReaderWake()
{
    uint64_t count = 0;
    const int fd = Link.ReaderWakeFd.load();
    if (fd >= 0 && ::read(fd, &count, sizeof count) < 0) {
        // EAGAIN: the count was taken already; nothing else can fail here.
    }
}

void WakeReader()
{
    if (!Link.ReaderAsleep.exchange(false))
        return;
    const uint64_t one = 1;
    const int fd = Link.ReaderWakeFd.load();
    if (fd >= 0 && ::write(fd, &one, sizeof one) < 0) {
        // Only a full counter fails, and that wakes the reader anyway.
    }
}

bool HandCloseToSerialThread(int fd)
{
    std::lock_guard<std::mutex> hold(Link.FailureLock);
    int expected = fd;
    return Link.FdInUse.compare_exchange_strong(expected, fd | CloseAfterUse);
}

bool TakeSerialFailure(TSerialFailure& failure)
{
    std::lock_guard<std::mutex> hold(Link.FailureLock);
    if (!Link.FailurePending.load())
        return false;
    failure = Link.Failure;
    Link.Failure = {};
    Link.FailurePending.store(false);
    return true;
}

void ForgetSerialFailure(int fd)
{
    std::lock_guard<std::mutex> hold(Link.FailureLock);
    if (Link.FailurePending.load() && Link.Failure.fd == fd) {
        Link.Failure = {};
        Link.FailurePending.store(false);
    }
}

void ResetSerialThreadState()
{
    Link.SerialPhase = PhaseNone;
    Link.SerialInRead = false;
    Link.SerialInWrite = false;
    Link.PasteLinesPending = 0;
    Link.ReaderAsleep = false;
    std::lock_guard<std::mutex> hold(Link.FailureLock);
    Link.Failure = {};
    Link.FailurePending = false;
}

bool SerialStalled()
{
    return ElapsedMs(Link.SerialHeartbeat.load(std::memory_order_relaxed)) > SerialStallMs;
}

std::string RxChunkText(const uint8_t* chunk, int length, const std::tm& local, int millis)
{
    char header[64];
    std::snprintf(header, sizeof header, "%.2dh %.2dm %.2ds %.3dms   %d bytes\n", local.tm_hour, local.tm_min,
                  local.tm_sec, millis, length);
    std::string text = header;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = chunk[i];
        if (const char* name = ControlName(b)) {
            text += name;
        } else if (b >= 0x20 && b <= 0x7E) {
            text += char(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%.2X>", unsigned(b));
            text += hex;
        }
    }
    text += "\n\n";
    return text;
}

// The chunk dump stamps each chunk with the time of day.
static_assert(sizeof(time_t) >= 8, "time_t must hold dates after 2038 (build with _TIME_BITS=64)");

void DumpRxChunk(const uint8_t* chunk, int length)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    localtime_r(&tv.tv_sec, &local);
    const std::string text = RxChunkText(chunk, length, local, int(tv.tv_usec / 1000));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void StartSerialThread()
{
    StartWorker<TSerialThread>(Link.SerialThread, Link.SerialStopRequest);
}

void StopSerialThread()
{
    StopWorker(Link.SerialThread, Link.SerialStopRequest);
}
