#pragma once
// Shared pieces of the serial link tests: a pseudo-terminal standing in for a
// serial adapter, and a fixture that puts the link's global state into a
// known state around every test.
#include "base/clock.h"
#include "base/flags.h"
#include "base/messages.h"
#include "input/keyboard.h"
#include "input/paste.h"
#include "options/display.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

// A pseudo-terminal: the slave's path is the "serial port", the master is the
// far end of the cable.
struct TestPty {
    int master = -1;
    std::string path;

    TestPty()
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        path = name;
        // Only the program under test holds the slave, so unplugging (closing
        // the master) hangs up exactly its descriptor.
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~TestPty() { Unplug(); }
    void Unplug()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void Send(const std::string& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything the far end has received, waiting for at most `expected`
    // bytes to arrive (bounded, so a fault cannot hang the test).
    std::string Receive(size_t expected) const
    {
        std::string got;
        for (int idle = 0; got.size() < expected && idle < 50;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                ++idle;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    // Drains whatever is waiting without blocking.
    size_t Drain() const
    {
        size_t total = 0;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            total += size_t(n);
        return total;
    }
};

// Message boxes are recorded instead of shown.
inline std::vector<std::string>& ShownMessages()
{
    static std::vector<std::string> shown;
    return shown;
}

inline void RecordMessage(MessageKind kind, const std::string& text)
{
    ShownMessages().push_back((kind == MessageKind::Warning ? "W:" : "P:") + text);
}

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const SerialIoCall realRead = SerialReadCall;
        static const SerialIoCall realWrite = SerialWriteCall;
        RealRead = realRead;
        RealWrite = realWrite;
        SerialReadCall = realRead;
        SerialWriteCall = realWrite;
        LinkState.store(0);
        const int fd = PortFd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
        PortName.clear();
        PortBaud = 0;
        LastPortName.clear();
        LastPortBaud = 0;
        SerialPause.store(false);
        SerialAckCountdown.store(0);
        RxRead.store(RxWrite.load());
        TxWrite.store(TxRead.load());
        PasteLinesPending.store(0);
        DiagnosticsMode.store(0);
        DisplayHold = false;
        SerialPhase.store(0);
        TakeReport();
        ShownMessages().clear();
        SetMessageSink(RecordMessage);
        SerialHeartbeat.store(NowMs());
    }
    void TearDown() override
    {
        StopSerialThread();
        SerialReadCall = RealRead;
        SerialWriteCall = RealWrite;
        LinkState.store(0);
        const int fd = PortFd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
        SetMessageSink(nullptr);
    }
    // Received bytes not yet taken from RxRing, taken now.
    static std::string TakeReceived()
    {
        std::string got;
        int32_t r = RxRead.load();
        const int32_t w = RxWrite.load();
        while (r != w) {
            got += char(RxRing[r]);
            r = (r + 1) % RxRingSize;
        }
        RxRead.store(r);
        return got;
    }

    SerialIoCall RealRead = nullptr;
    SerialIoCall RealWrite = nullptr;
};
