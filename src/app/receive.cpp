#include "app/receive.h"

#include "input/reply.h"
#include "interp/escape.h"
#include "interp/gfxcommand.h"
#include "interp/output.h"
#include "screen/putchar.h"

namespace {
constexpr uint8_t ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ESC = 0x1B;
}

void InterpretReceivedByte(uint8_t b)
{
    const ByteSpan s1 = FeedEscapeByte(b);
    for (int i = 0; i < s1.size; ++i) {
        const ByteSpan s2 = FeedGraphicsByte(s1.data[i]);
        for (int j = 0; j < s2.size; ++j)
            PutChar(s2.data[j]);
    }
    const ByteSpan answer = TakeTerminalOutput();
    if (answer.size > 0)
        SendReply({reinterpret_cast<const char*>(answer.data), size_t(answer.size)}, TxWait::Never);
}

void DispatchReceivedByte(uint8_t b)
{
    if (b == ENQ) {
        SendReply(std::string_view(&ACK, 1), TxWait::Never);
        return;
    }
    // Outside any sequence or command both interpreters hand the byte on
    // unchanged: skip them for the common case of plain text.
    if (!EscActive && !GfxActive && !SwallowLineFeed && b != ESC && b != DLE) {
        PutChar(b);
        return;
    }
    InterpretReceivedByte(b);
}
