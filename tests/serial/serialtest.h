#pragma once
// Shared pieces of the serial link tests: a pseudo-terminal standing in for a
// serial adapter, and fixtures that start every test from a fresh terminal.
#include "support/core.h"

#include "base/clock.h"
#include "base/messages.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <ostream>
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

// A report shown whole when a comparison fails: its box's text.
inline void PrintTo(const TReport& r, std::ostream* os)
{
    *os << "report " << r.index() << " \"" << ReportText(r) << "\"";
}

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

// A fresh terminal with no port, the real read and write calls and message
// boxes recorded.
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
        FreshCore();
        ForgetPorts();
        TakeReport();
        ShownMessages().clear();
        SetMessageSink(RecordMessage);
        Link.SerialHeartbeat.store(NowMs());
    }
    void TearDown() override
    {
        StopSerialThread();
        SerialReadCall = RealRead;
        SerialWriteCall = RealWrite;
        ForgetPorts();
        SetMessageSink(nullptr);
    }

    SerialIoCall RealRead = nullptr;
    SerialIoCall RealWrite = nullptr;
};

// The same with a pseudo-terminal's port open at 115200.
class OpenLinkTest : public SerialLinkTest {
protected:
    void SetUp() override
    {
        SerialLinkTest::SetUp();
        OpenPort(pty.path, 115200, 8, 0, 1);
        ASSERT_TRUE(LinkIsOpen());
    }

    TestPty pty;
};
