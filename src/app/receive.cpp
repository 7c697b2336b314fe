/*
 * Routes each received byte. ENQ gets an immediate ACK, and plain text outside any sequence goes
 * straight to the screen. Everything else runs through the escape interpreter and then the
 * graphics interpreter; the bytes they release reach PutChar, and their answers are sent back.
 */
#include "app/receive.h"

#include "input/reply.h"
#include "input/terminal.h"

namespace {
constexpr uint8_t ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ESC = 0x1B;
}

void InterpretReceivedByte(Terminal& t, uint8_t b)
{
    // Each stage may hold a byte back or release several at once, so the nested loops pass every
    // released byte onward in order.
    const ByteSpan s1 = FeedEscapeByte(t, b);
    for (int i = 0; i < s1.size; ++i) {
        const ByteSpan s2 = FeedGraphicsByte(t, s1.data[i]);
        for (int j = 0; j < s2.size; ++j)
            t.screen.PutChar(s2.data[j]);
    }
    const ByteSpan answer = t.output.Take();
    if (answer.size > 0)
        SendReply(t, {reinterpret_cast<const char*>(answer.data), size_t(answer.size)}, TxWait::Never);
}

void DispatchReceivedByte(Terminal& t, uint8_t b)
{
    if (b == ENQ) {
        SendReply(t, std::string_view(&ACK, 1), TxWait::Never);
        return;
    }
    // Outside any sequence or command both interpreters hand the byte on
    // unchanged: skip them for the common case of plain text.
    if (!t.escape.EscActive && !t.graphics.GfxActive && !t.graphics.SwallowLineFeed && b != ESC && b != DLE &&
        !ConsoleTranslates(t.console, b)) {
        t.screen.PutChar(b);
        return;
    }
    InterpretReceivedByte(t, b);
}
