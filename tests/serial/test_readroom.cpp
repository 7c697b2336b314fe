// A receive ring without room leaves the device's bytes queued at the device
// instead of reading and dropping them: once the main tick has made room,
// every byte arrives, in order.
#include "serialtest.h"

namespace {
using ReadRoomTest = OpenLinkTest;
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
    EXPECT_TRUE(LinkIsOpen());

    const std::string first = TakeReceived();
    ASSERT_EQ(first.size(), size_t(RxRingSize - 1));
    EXPECT_EQ(first.substr(first.size() - 100), sent.substr(0, 100));

    for (int i = 0; i < 50 && RxHeld() < 900; ++i)
        SerialPass();
    EXPECT_EQ(TakeReceived(), sent.substr(100));
}
