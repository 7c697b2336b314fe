// The receive ring and the port as the serial thread would leave them.
#include "support/core.h"

#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <unistd.h>

void PushReceived(std::string_view bytes)
{
    // ASSERT_TRUE returns from this function on the first failed push, so the bytes after it are
    // not pushed.
    for (char c : bytes)
        ASSERT_TRUE(RxPush(uint8_t(c))) << "the receive ring is full";
}

std::string TakeReceived()
{
    std::string got;
    int32_t read = Link.RxRead.load();
    const int32_t write = Link.RxWrite.load();
    // Copies up to the write index sampled once, wrapping at RxRingSize; bytes pushed meanwhile
    // stay for the next call.
    for (; read != write; read = (read + 1) % RxRingSize)
        got += char(Link.RxRing[read]);
    // Only the copied bytes are marked as taken.
    Link.RxRead.store(read);
    return got;
}

void ForgetPorts()
{
    ResetPort();
    ResetSerialThreadState();
    EmptyRingsUnattended();
}
