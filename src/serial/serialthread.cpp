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
#include <sys/time.h>
#include <unistd.h>

std::atomic<uint64_t> LastRxTime{0};
std::atomic<uint64_t> LastTxTime{0};
std::atomic<uint64_t> SerialHeartbeat{0};
std::atomic<bool> SerialInRead{false};
std::atomic<bool> SerialInWrite{false};
std::atomic<int> SerialPhase{PhaseNone};
std::atomic<int32_t> PasteLinesPending{0};

SerialIoCall SerialReadCall = [](int fd, void* buf, size_t count) { return ::read(fd, buf, count); };
SerialIoCall SerialWriteCall = [](int fd, void* buf, size_t count) { return ::write(fd, buf, count); };

namespace {
constexpr int ChunkSize = 250;
std::atomic<bool> SerialStopRequest{false};

class TSerialThread : public QThread {
protected:
    void run() override
    {
        RunUntilStopped(SerialStopRequest, SerialPass);
    }
};

QThread* SerialThread = nullptr;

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
    uint8_t v = SerialAckCountdown.load();
    while (v != 0 && !SerialAckCountdown.compare_exchange_weak(v, uint8_t(v - 1))) {
    }
}

void CountLineFeed()
{
    int32_t v = PasteLinesPending.load();
    while (v > 0 && !PasteLinesPending.compare_exchange_weak(v, v - 1)) {
    }
}

// The descriptor this thread is inside a call on, or -1; with CloseAfterUse
// added when the user-interface thread has closed the link meanwhile and left
// the close to us.
constexpr int CloseAfterUse = 1 << 30;
std::atomic<int> FdInUse{-1};

// A recorded failure, and the lock that makes recording it and handing a
// close over exclusive of each other: a failure is never recorded for a
// descriptor that is already being closed.
std::mutex FailureLock;
TSerialFailure Failure;
std::atomic<bool> FailurePending{false};

void EndPortUse();

// The open port's descriptor, marked as in use for one call; -1 when the
// link is not open (or no longer, or broken and not yet dealt with).
int BeginPortUse()
{
    const int fd = PortFd.load();
    if (fd < 0 || FailurePending.load())
        return -1;
    FdInUse.store(fd);
    if (PortFd.load() == fd && LinkIsOpen())
        return fd;
    EndPortUse(); // closed meanwhile: the close may have been left to us
    return -1;
}

void EndPortUse()
{
    const int held = FdInUse.exchange(-1);
    if (held < 0 || !(held & CloseAfterUse))
        return;
    SerialPhase.store(PhaseClose);
    ::close(held & ~CloseAfterUse);
    SerialPhase.store(PhaseNone);
}

// A call on descriptor fd failed with errno `error`: recorded for the
// user-interface thread, unless that thread is closing the link already.
void FailLink(int fd, bool write, int error)
{
    std::lock_guard<std::mutex> hold(FailureLock);
    if (FdInUse.load() != fd || FailurePending.load())
        return;
    Failure = {fd, write, error};
    FailurePending.store(true);
}

void StoreReceived(const uint8_t* chunk, int n)
{
    LastRxTime.store(NowMs());
    if (DiagnosticsMode.load() == 1)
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
    static uint8_t buffer[ChunkSize];
    bool more = true;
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
        SerialInRead.store(true);
        SerialPhase.store(PhaseRead);
        const ssize_t n = SerialReadCall(fd, buffer, size_t(room < ChunkSize ? room : ChunkSize));
        const int err = errno;
        SerialPhase.store(PhaseNone);
        const IoOutcome outcome = Classify(n, err);
        if (outcome == IoOutcome::Moved)
            StoreReceived(buffer, int(n));
        else if (outcome == IoOutcome::Failed)
            FailLink(fd, false, err);
        EndPortUse();
        tNow = NowMs();
        SerialInRead.store(false);
        more = outcome == IoOutcome::Moved && tNow <= deadline;
    }
    return tNow;
}

int CopyQueued(uint8_t* buffer)
{
    const int32_t write = TxWrite.load(std::memory_order_acquire);
    int32_t read = TxRead.load(std::memory_order_relaxed);
    int c = 0;
    while (c < ChunkSize && read != write) {
        buffer[c++] = TxRing[read];
        read = (read + 1) % TxRingSize;
    }
    return c;
}

uint64_t WritePhase(uint64_t tNow, uint64_t deadline)
{
    static uint8_t buffer[ChunkSize];
    while (LinkIsOpen() && tNow < deadline) {
        // Bytes dropped by a reset that could not wait for this thread go now,
        // before anything is copied.
        ServeTxDrop();
        if (TxHeld() == 0)
            break;
        const int fd = BeginPortUse();
        if (fd < 0)
            break;
        SerialInWrite.store(true);
        const int c = CopyQueued(buffer);
        SerialPhase.store(PhaseWrite);
        const ssize_t n = SerialWriteCall(fd, buffer, size_t(c));
        const int err = errno;
        SerialPhase.store(PhaseNone);
        const IoOutcome outcome = Classify(n, err);
        if (outcome == IoOutcome::Moved) {
            LastTxTime.store(NowMs());
            const int32_t read = TxRead.load(std::memory_order_relaxed);
            TxRead.store(int32_t((read + n) % TxRingSize), std::memory_order_release);
        } else if (outcome == IoOutcome::Failed) {
            FailLink(fd, true, err);
        }
        EndPortUse();
        tNow = NowMs();
        SerialInWrite.store(false);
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
    while (SerialPause.load() && !SerialStopRequest.load()) {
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
    SerialHeartbeat.store(NowMs());
}

bool HandCloseToSerialThread(int fd)
{
    std::lock_guard<std::mutex> hold(FailureLock);
    int expected = fd;
    return FdInUse.compare_exchange_strong(expected, fd | CloseAfterUse);
}

bool TakeSerialFailure(TSerialFailure& failure)
{
    std::lock_guard<std::mutex> hold(FailureLock);
    if (!FailurePending.load())
        return false;
    failure = Failure;
    Failure = {};
    FailurePending.store(false);
    return true;
}

void ForgetSerialFailure(int fd)
{
    std::lock_guard<std::mutex> hold(FailureLock);
    if (FailurePending.load() && Failure.fd == fd) {
        Failure = {};
        FailurePending.store(false);
    }
}

void ResetSerialThreadState()
{
    SerialPhase = PhaseNone;
    SerialInRead = false;
    SerialInWrite = false;
    PasteLinesPending = 0;
    std::lock_guard<std::mutex> hold(FailureLock);
    Failure = {};
    FailurePending = false;
}

bool SerialStalled()
{
    return ElapsedMs(SerialHeartbeat.load(std::memory_order_relaxed)) > SerialStallMs;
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
    StartWorker<TSerialThread>(SerialThread, SerialStopRequest);
}

void StopSerialThread()
{
    StopWorker(SerialThread, SerialStopRequest);
}
