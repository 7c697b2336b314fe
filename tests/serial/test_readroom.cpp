// A receive ring without room leaves the device's bytes queued at the device
// instead of reading and dropping them: once the main tick has made room,
// every byte arrives, in order.
#include "serialtest.h"

namespace {
class ReadRoomTest : public SerialLinkTest {
protected:
    void SetUp() override
    {
        SerialLinkTest::SetUp();
        OpenPort(pty.path, 115200, 8, 0, 1);
        ASSERT_EQ(LinkState.load(), 2);
    }
    void TearDown() override
    {
        RxDiscard();
        ClosePort();
    }
    // Takes n bytes out of the ring as the main tick would.
    static std::string Take(int n)
    {
        std::string out;
        int32_t read = RxRead.load();
        for (int i = 0; i < n && read != RxWrite.load(); ++i) {
            out.push_back(char(RxRing[read]));
            read = (read + 1) % RxRingSize;
        }
        RxRead.store(read);
        return out;
    }
    TestPty pty;
};
}

TEST_F(ReadRoomTest, BytesWaitAtTheDeviceWhileTheRingIsFull)
{
    // All but 100 places taken.
    for (int i = 0; i < RxRingSize - 1 - 100; ++i)
        ASSERT_TRUE(RxPush('.'));
    std::string sent;
    for (int i = 0; i < 1000; ++i)
        sent += char('A' + i % 26);
    pty.Send(sent);
    for (int i = 0; i < 3; ++i)
        SerialPass();
    EXPECT_EQ(RxHeld(), RxRingSize - 1);
    EXPECT_EQ(LinkState.load(), 2);

    const std::string first = Take(RxRingSize);
    ASSERT_EQ(first.size(), size_t(RxRingSize - 1));
    EXPECT_EQ(first.substr(first.size() - 100), sent.substr(0, 100));

    for (int i = 0; i < 50 && RxHeld() < 900; ++i)
        SerialPass();
    EXPECT_EQ(Take(RxRingSize), sent.substr(100));
}
