// The receive and transmit rings: the publication contract under two real
// threads, the acceptance rule of TxEnqueue and the full-ring drop.
#include "support/core.h"

#include "base/clock.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
class Rings : public ::testing::Test {
protected:
    // No serial thread paused or asked for passes, and both rings empty with
    // their indexes at 0, where the counts below start.
    void SetUp() override
    {
        ForgetPorts();
        Link.RxWrite = Link.RxRead = 0;
        Link.TxWrite = Link.TxRead = 0;
    }
};
}

TEST_F(Rings, TwoThreadsLoseReorderAndInventNothing)
{
    constexpr uint32_t Count = 3'000'000;
    std::thread producer([] {
        for (uint32_t i = 0; i < Count;) {
            if (RxPush(uint8_t(i * 7 + (i >> 8))))
                ++i;
        }
    });
    uint32_t got = 0;
    bool inOrder = true;
    while (got < Count) {
        const int32_t w = Link.RxWrite.load(std::memory_order_acquire);
        int32_t r = Link.RxRead.load(std::memory_order_relaxed);
        while (r != w) {
            inOrder = inOrder && Link.RxRing[r] == uint8_t(got * 7 + (got >> 8));
            ++got;
            r = (r + 1) % RxRingSize;
            Link.RxRead.store(r, std::memory_order_release);
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(RxHeld(), 0);
}

TEST_F(Rings, FullReceiveRingDropsTheNewestByte)
{
    for (int32_t i = 0; i < RxRingSize - 1; ++i)
        ASSERT_TRUE(RxPush(uint8_t(i)));
    EXPECT_EQ(RxHeld(), RxRingSize - 1);
    EXPECT_FALSE(RxPush(0xAA));
    EXPECT_EQ(Link.RxWrite.load(), RxRingSize - 1);
    Link.RxRead = 1; // the tick takes one byte
    EXPECT_TRUE(RxPush(0xBB));
    EXPECT_EQ(Link.RxRing[RxRingSize - 1], 0xBB);
    EXPECT_EQ(Link.RxWrite.load(), 0);
    RxDiscard();
    EXPECT_EQ(RxHeld(), 0);
}

TEST_F(Rings, TxEnqueueTestsWhatIsQueuedNotTheFreeSpace)
{
    // Empty strings are accepted while fewer than 16 bytes are queued.
    EXPECT_TRUE(TxEnqueue(std::string_view()));
    EXPECT_EQ(TxHeld(), 0);
    ASSERT_TRUE(TxEnqueue(std::string(200, 'a')));
    // A 255-byte string is taken while fewer than 271 bytes are queued.
    ASSERT_TRUE(TxEnqueue(std::string(255, 'b')));
    EXPECT_EQ(TxHeld(), 455);
    EXPECT_EQ(Transmitted(), std::string(200, 'a') + std::string(255, 'b'));
    // Over-long strings are cut to 255 bytes.
    Link.TxRead = Link.TxWrite.load();
    ASSERT_TRUE(TxEnqueue(std::string(300, 'c')));
    EXPECT_EQ(TxHeld(), 255);
}

TEST_F(Rings, TxEnqueueGivesUpWhenNothingDrains)
{
    ASSERT_TRUE(TxEnqueue(std::string(30, 'x')));
    const uint64_t t0 = NowMs();
    EXPECT_FALSE(TxEnqueue(std::string(10, 'y'))); // needs fewer than 26 queued
    const int64_t waited = ElapsedMs(t0);
    EXPECT_GE(waited, 200);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(Transmitted(), std::string(30, 'x'));
}

TEST_F(Rings, TxEnqueueWaitsForADrainingReader)
{
    ASSERT_TRUE(TxEnqueue(std::string(100, 'x')));
    std::thread reader([] {
        SleepMs(50);
        Link.TxRead.store(Link.TxWrite.load(), std::memory_order_release);
    });
    EXPECT_TRUE(TxEnqueue(std::string(10, 'y')));
    reader.join();
    EXPECT_EQ(Transmitted(), std::string(10, 'y'));
}

TEST_F(Rings, StringsWrapAroundTheEndOfTheTransmitRing)
{
    Link.TxWrite = Link.TxRead = TxRingSize - 3;
    ASSERT_TRUE(TxEnqueue("abcdefg"));
    EXPECT_EQ(Link.TxWrite.load(), 4);
    EXPECT_EQ(Transmitted(), "abcdefg");
}

// Without an answer the thread may be inside a write that will still move
// Link.TxRead: the received bytes go at once, the unsent ones are left for the
// thread to drop on its next pass, and what is queued after the reset stays.
TEST_F(Rings, ResetRingsWithoutAnAnsweringThreadLeavesTheUnsentBytesToIt)
{
    RxPush('a');
    TxEnqueue("queued");
    const uint64_t t0 = NowMs();
    ResetRings();
    EXPECT_GE(ElapsedMs(t0), 300);
    EXPECT_EQ(RxHeld(), 0);
    EXPECT_EQ(Transmitted(), "queued");
    EXPECT_FALSE(Link.SerialPause.load());
    TxEnqueue("new");
    SerialPass();
    EXPECT_EQ(Transmitted(), "new");
}

TEST_F(Rings, AwaitSerialPassesReturnsOnceThreePassesAreCounted)
{
    std::thread passes([] {
        while (Link.SerialAckCountdown.load() == 0) {
        }
        for (int i = 0; i < 3; ++i) {
            SleepMs(5);
            uint8_t n = Link.SerialAckCountdown.load();
            if (n > 0)
                Link.SerialAckCountdown.store(uint8_t(n - 1));
        }
    });
    const uint64_t t0 = NowMs();
    AwaitSerialPasses();
    EXPECT_LT(ElapsedMs(t0), 300);
    EXPECT_EQ(Link.SerialAckCountdown.load(), 0);
    passes.join();
}
