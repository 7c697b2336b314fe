// A device that floods ENQ and reads nothing: the answers find the transmit
// ring full and are dropped at once, so the screen keeps draining; once the
// device reads again, it is answered as before.
#include "support/core.h"

#include "app/tick.h"
#include "base/clock.h"
#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EnqFlood, TheScreenKeepsDrainingWhileTheDeviceDoesNotRead)
{
    FreshCore();
    TestPty pty;
    StartSerialThread();
    ASSERT_TRUE(OpenPort(pty.path, 115200, 8, 0, 1));

    // The device writes 300 000 ENQs at 460800 baud's byte rate (4 KiB
    // every 89 ms) and never reads what comes back. Answers that waited for
    // room would hold each drain up for 200 ms and fill the receive ring
    // within seconds; a slow build (sanitizers) still drains far faster.
    constexpr size_t Flood = 300000;
    std::atomic<size_t> sent{0};
    std::thread device([&] {
        const std::string chunk(4096, '\x05');
        const uint64_t t0 = NowMs();
        while (sent < Flood && ElapsedMs(t0) < 60000) {
            const uint64_t due = t0 + sent / 4096 * 89;
            if (NowMs() < due) {
                SleepMs(unsigned(due - NowMs()));
                continue;
            }
            const ssize_t n = ::write(pty.master, chunk.data(), std::min(chunk.size(), Flood - sent));
            if (n > 0)
                sent += size_t(n);
            else
                SleepMs(1);
        }
    });
    // The main tick's drain, every 15 ms, while the flood runs.
    int worst = 0;
    while (sent < Flood) {
        DrainReceiveRing(Term(), NowMs());
        worst = std::max(worst, ReceiveFillPercent());
        SleepMs(15);
    }
    device.join();
    ASSERT_EQ(sent.load(), Flood) << "the flood did not get through in a minute";
    EXPECT_LT(worst, 25) << "the receive ring filled while answers waited for room";

    // The device reads again and asks where the cursor is.
    pty.Drain();
    pty.Send("\x1b[6n");
    std::string answer;
    for (int i = 0; i < 400 && answer.find('R') == std::string::npos; ++i) {
        DrainReceiveRing(Term(), NowMs());
        SleepMs(15);
        char buf[4096];
        const ssize_t n = ::read(pty.master, buf, sizeof buf);
        if (n > 0)
            answer.append(buf, size_t(n));
    }
    EXPECT_NE(answer.find("\x1b[1;1R"), std::string::npos) << answer;

    ClosePort();
    StopSerialThread();
    FreshCore();
}

} // namespace
