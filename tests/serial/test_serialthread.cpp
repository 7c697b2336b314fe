// The serial thread's passes, driven one by one on pseudo-terminals.
#include "base/flags.h"
#include "serialtest.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {
class SerialPassTest : public OpenLinkTest {
protected:
    // Passes until the condition holds, at most limit passes.
    template <typename Done>
    static void PassUntil(Done done, int limit = 50)
    {
        for (int i = 0; i < limit && !done(); ++i)
            SerialPass();
    }
    // The thread only records the failure; the main tick closes the link.
    void ExpectClosedWith(TPortStep step)
    {
        ServeLinkFailure();
        EXPECT_FALSE(LinkIsOpen());
        EXPECT_EQ(Link.PortFd.load(), -1);
        const TReport r = PeekReport();
        const auto* failure = std::get_if<TPortFailure>(&r);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->step, step);
        EXPECT_EQ(failure->port, pty.path);
        // The thread leaves the names for the next open or close.
        EXPECT_EQ(Link.PortName, pty.path);
        EXPECT_EQ(Link.SerialPhase.load(), PhaseNone);
    }
    void ExpectStillOpen()
    {
        EXPECT_TRUE(LinkIsOpen());
        EXPECT_GE(Link.PortFd.load(), 0);
        EXPECT_EQ(PeekReport(), TReport{});
    }
};

std::vector<ssize_t> ReadSizes;
ssize_t RecordingRead(int fd, void* buf, size_t count)
{
    const ssize_t n = ::read(fd, buf, count);
    if (n > 0)
        ReadSizes.push_back(n);
    return n;
}

TEST_F(SerialPassTest, ReceivedBytesArriveInOrderInChunksOfAt250)
{
    std::string sent;
    for (int i = 0; i < 3000; ++i)
        sent += char(i * 7 % 256);
    pty.Send(sent);
    ReadSizes.clear();
    SerialReadCall = RecordingRead;
    const uint64_t before = Link.LastRxTime.load();
    std::string got;
    PassUntil([&] {
        got += TakeReceived();
        return got.size() >= sent.size();
    });
    EXPECT_EQ(got, sent);
    ASSERT_FALSE(ReadSizes.empty());
    for (ssize_t n : ReadSizes)
        EXPECT_LE(n, 250);
    EXPECT_GE(Link.LastRxTime.load(), before);
    ExpectStillOpen();
}

TEST_F(SerialPassTest, QueuedBytesComeOutOfTheFarEnd)
{
    const uint64_t before = Link.LastTxTime.load();
    ASSERT_TRUE(TxEnqueue(std::string_view("ATZ\r")));
    std::string big(255, 'x');
    for (int i = 0; i < 255; ++i)
        big[size_t(i)] = char('A' + i % 26);
    ASSERT_TRUE(TxEnqueue(std::string_view(big)));
    // A pass writes for 10 ms at most; a loaded machine may need a second.
    PassUntil([] { return TxHeld() == 0; });
    EXPECT_EQ(pty.Receive(4 + 255), "ATZ\r" + big);
    EXPECT_GE(Link.LastTxTime.load(), before);
    ExpectStillOpen();
}

TEST_F(SerialPassTest, LineFeedsCountDownPendingPasteLinesButNotBelowZero)
{
    Link.PasteLinesPending.store(2);
    pty.Send("a\nb\nc\n\n");
    PassUntil([] { return RxHeld() >= 7; });
    EXPECT_EQ(Link.PasteLinesPending.load(), 0);
    EXPECT_EQ(TakeReceived(), "a\nb\nc\n\n");
}

TEST_F(SerialPassTest, DiagnosticsModeOneDumpsEachChunkBeforeStoringIt)
{
    Flags.DiagnosticsMode.store(1);
    pty.Send("AB\r\n");
    testing::internal::CaptureStdout();
    PassUntil([] { return RxHeld() >= 4; });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ms   4 bytes\nAB<CR><LF>\n\n"), std::string::npos) << out;
    EXPECT_EQ(TakeReceived(), "AB\r\n");
}

TEST(RxChunkTextTest, NamesControlsAndWritesOtherBytesInHex)
{
    std::tm t{};
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    const uint8_t chunk[] = {'A', 'B', 0x0D, 0x0A, 0x07, 0x08, 0x09, 0x1B, 0x7F, 0x00, 0x9B, 0xFF, ' ', '~'};
    EXPECT_EQ(RxChunkText(chunk, int(sizeof chunk), t, 42),
              "07h 05m 09s 042ms   14 bytes\n"
              "AB<CR><LF><BEL><BS><TAB><ESC><DEL><00><9B><FF> ~\n\n");
}

TEST_F(SerialPassTest, UnpluggedDeviceFailsTheWriteAndClosesOnce)
{
    const int oldFd = Link.PortFd.load();
    ASSERT_TRUE(TxEnqueue(std::string_view("lost")));
    pty.Unplug();
    SerialPass();
    // The thread does nothing more on a broken link while the failure waits
    // to be dealt with; the descriptor stays open meanwhile.
    EXPECT_NE(::fcntl(oldFd, F_GETFD), -1);
    SerialPass();
    EXPECT_EQ(PeekReport(), TReport{});
    ExpectClosedWith(TPortStep::Write);
    EXPECT_EQ(TxHeld(), 4); // nothing was accepted; it waits for the next open
    EXPECT_EQ(::fcntl(oldFd, F_GETFD), -1); // closed, once

    // The freed descriptor number is reused by an unrelated file, which
    // neither the watchdog nor ClosePort may close.
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(null, oldFd), oldFd);
    ::close(null);
    ShownMessages().clear();
    ReportTimerTick();
    ClosePort();
    EXPECT_NE(::fcntl(oldFd, F_GETFD), -1);
    ::close(oldFd);
    // Only the write failure is shown; no device-vanished box for a closed link.
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("Error writing data to serial port:"), std::string::npos);
    Link.TxWrite.store(Link.TxRead.load());
}

TEST_F(SerialPassTest, HungUpDeviceReadsNothingAndStaysOpenWithNothingQueued)
{
    pty.Unplug();
    SerialPass();
    SerialPass();
    // Reads on a hung-up terminal return 0 (or EIO on some kernels): only the
    // vanished-device check or a failed write close such a link.
    if (!LinkIsOpen())
        ExpectClosedWith(TPortStep::Read);
    else
        ExpectStillOpen();
}

ssize_t FailingRead(int, void*, size_t)
{
    errno = EIO;
    return -1;
}

TEST_F(SerialPassTest, ReadErrorClosesTheLinkWithReadFailed)
{
    SerialReadCall = FailingRead;
    SerialPass();
    ExpectClosedWith(TPortStep::Read);
    EXPECT_FALSE(Link.SerialInRead.load());
}

int InjectedErrno = 0;
ssize_t RefusingCall(int, void*, size_t)
{
    errno = InjectedErrno;
    return -1;
}

TEST_F(SerialPassTest, WouldBlockAndInterruptedAreNotFailures)
{
    for (int err : {EAGAIN, EWOULDBLOCK, EINTR}) {
        SCOPED_TRACE(err);
        InjectedErrno = err;
        SerialReadCall = RefusingCall;
        SerialWriteCall = RefusingCall;
        ASSERT_TRUE(TxEnqueue(std::string_view("abc")));
        SerialPass();
        ExpectStillOpen();
        EXPECT_EQ(TxHeld(), 3);
        EXPECT_FALSE(Link.SerialInWrite.load());
        SerialReadCall = RealRead;
        SerialWriteCall = RealWrite;
        SerialPass();
        EXPECT_EQ(TxHeld(), 0);
        EXPECT_EQ(pty.Receive(3), "abc");
    }
}

// Fills Link.TxRing as its producer (this thread) may: data first, then the index.
void QueueDirectly(int count)
{
    int32_t w = Link.TxWrite.load();
    for (int i = 0; i < count; ++i) {
        Link.TxRing[w] = uint8_t('0' + i % 10);
        w = (w + 1) % TxRingSize;
    }
    Link.TxWrite.store(w);
}

TEST_F(SerialPassTest, FullDeviceBufferKeepsTheBytesQueuedAndTheLinkOpen)
{
    // The far end reads nothing, so the terminal's output buffer fills up.
    size_t queued = 0;
    for (int i = 0; i < 400 && TxHeld() == 0; ++i) {
        QueueDirectly(8000);
        queued += 8000;
        PassUntil([] { return TxHeld() == 0; }, 4);
    }
    ASSERT_GT(TxHeld(), 0) << "the device never refused a write";
    SerialPass();
    ExpectStillOpen();
    const int32_t stuck = TxHeld();

    // Once the far end reads, the rest goes out.
    size_t drained = 0;
    for (int i = 0; i < 400 && (TxHeld() > 0 || drained < queued); ++i) {
        drained += pty.Drain();
        SerialPass();
    }
    drained += pty.Drain();
    EXPECT_EQ(TxHeld(), 0);
    EXPECT_EQ(drained, queued);
    EXPECT_GT(stuck, 0);
    ExpectStillOpen();
}

// A read that holds the thread inside its pass until the user-interface
// thread has begun closing the link.
std::atomic<int> BlockingReads{0};
std::atomic<bool> ReleaseRead{false};
ssize_t ReadUntilReleased(int fd, void* buf, size_t count)
{
    ++BlockingReads;
    for (int i = 0; i < 3000 && !ReleaseRead.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::read(fd, buf, count);
}

ssize_t ReadUntilClosing(int fd, void* buf, size_t count)
{
    ++BlockingReads;
    for (int i = 0; i < 3000 && LinkIsOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::read(fd, buf, count);
}

TEST_F(SerialPassTest, CloseWhileThePassIsReadingWaitsForTheThread)
{
    BlockingReads = 0;
    SerialReadCall = ReadUntilClosing;
    StartSerialThread();
    for (int i = 0; i < 2000 && BlockingReads.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(BlockingReads.load(), 1);
    ClosePort();
    // The thread answered within its passes, so the wait did not run out.
    EXPECT_EQ(Link.SerialAckCountdown.load(), 0);
    EXPECT_EQ(Link.PortFd.load(), -1);
    AwaitSerialPasses();
    EXPECT_EQ(BlockingReads.load(), 1); // no port I/O after the link closed
    EXPECT_EQ(PeekReport(), TReport{});
}

// A read held inside the driver past the 300 ms the user waits: ClosePort
// returns and the link is down, but the descriptor stays open until the read
// comes back, so no other file can take its number and be read in its place;
// the thread then closes it.
TEST_F(SerialPassTest, CloseWhileTheThreadIsStuckLeavesTheCloseToTheThread)
{
    const int oldFd = Link.PortFd.load();
    BlockingReads = 0;
    ReleaseRead = false;
    SerialReadCall = ReadUntilReleased;
    StartSerialThread();
    for (int i = 0; i < 2000 && BlockingReads.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(BlockingReads.load(), 1);
    ClosePort(); // gives up waiting after 300 ms
    EXPECT_EQ(Link.PortFd.load(), -1);
    EXPECT_FALSE(LinkIsOpen());
    EXPECT_NE(::fcntl(oldFd, F_GETFD), -1) << "closed under the stuck read";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_NE(pipeFds[0], oldFd);
    EXPECT_NE(pipeFds[1], oldFd);
    ASSERT_EQ(::write(pipeFds[1], "other file", 10), 10);
    pty.Send("device");
    ReleaseRead = true;
    for (int i = 0; i < 2000 && ::fcntl(oldFd, F_GETFD) != -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(::fcntl(oldFd, F_GETFD), -1) << "the thread closes it once its read is back";
    EXPECT_EQ(TakeReceived().find("other"), std::string::npos);
    EXPECT_EQ(PeekReport(), TReport{}) << "the close the user asked for is no fault";
    EXPECT_EQ(BlockingReads.load(), 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A write held inside the driver past the 300 ms a reset waits for: the
// bytes it holds still go out, but the reset must not move Link.TxWrite back under
// it (Link.TxRead would then pass Link.TxWrite and the ring would look full of stale
// bytes); only what was queued before the reset is dropped, what comes after
// goes out.
ssize_t WriteAfterAWhile(int fd, void* buf, size_t count)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return ::write(fd, buf, count);
}

TEST_F(SerialPassTest, ResetDuringAStuckWriteSendsNoStaleBytes)
{
    SerialWriteCall = WriteAfterAWhile;
    ASSERT_TRUE(TxEnqueue(std::string_view("abc")));
    StartSerialThread();
    for (int i = 0; i < 2000 && !Link.SerialInWrite.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Link.SerialInWrite.load());
    ASSERT_TRUE(TxEnqueue(std::string_view("dropped")));
    ResetRings(); // gives up waiting after 300 ms
    ASSERT_TRUE(TxEnqueue(std::string_view("x")));
    EXPECT_EQ(pty.Receive(4), "abcx");
    EXPECT_EQ(pty.Receive(1), "") << "nothing more";
    EXPECT_EQ(TxHeld(), 0);
}

TEST_F(SerialPassTest, PausedThreadDoesNoIoAndCountsDown)
{
    pty.Send("zz");
    Link.SerialPause.store(true);
    Link.SerialAckCountdown.store(3);
    std::thread pass([] { SerialPass(); });
    for (int i = 0; i < 2000 && Link.SerialAckCountdown.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Link.SerialAckCountdown.load(), 0);
    EXPECT_EQ(RxHeld(), 0);
    Link.SerialPause.store(false);
    pass.join();
    EXPECT_EQ(TakeReceived(), "zz");
}
}

// The eventfd's count, emptied: how many wakes the reader has had since.
uint64_t TakeWakes()
{
    uint64_t count = 0;
    return ::read(Link.ReaderWakeFd.load(), &count, sizeof count) == sizeof count ? count : 0;
}

TEST_F(SerialPassTest, AReaderThatAskedIsWokenOnceByBytesOrAFailure)
{
    ASSERT_GE(OpenReaderWake(), 0);
    EXPECT_EQ(OpenReaderWake(), Link.ReaderWakeFd.load()) << "one eventfd for the process";
    TakeWakes();

    pty.Send("first");
    PassUntil([] { return RxHeld() == 5; });
    EXPECT_EQ(TakeWakes(), 0u) << "nobody asked";

    ReaderSleeps();
    SerialPass();
    EXPECT_EQ(TakeWakes(), 0u) << "nothing arrived";
    pty.Send("second");
    PassUntil([] { return RxHeld() == 11; });
    pty.Send("third");
    PassUntil([] { return RxHeld() == 16; });
    EXPECT_EQ(TakeWakes(), 1u) << "woken by the first bytes, once";
    EXPECT_FALSE(Link.ReaderAsleep.load());

    ReaderSleeps();
    SerialReadCall = FailingRead;
    SerialPass();
    EXPECT_EQ(TakeWakes(), 1u) << "a failure wakes too";
    ExpectClosedWith(TPortStep::Read);
}
