#include "screen/dispatch.h"

#include "input/paste.h"
#include "interp/escape.h"
#include "interp/gfxcommand.h"
#include "serial/port.h"
#include "serial/rings.h"

namespace {
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ESC = 0x1B;
}

void DispatchReceivedByte(uint8_t b)
{
    if (b == ENQ) {
        if (PastePos == 0 && LinkState.load() == 2)
            TxEnqueue(&ACK, 1);
        return;
    }
    // Outside any sequence or command both interpreters hand the byte on
    // unchanged: skip them for the common case of plain text.
    if (!EscActive && !GfxActive && !SwallowLineFeed && b != ESC && b != DLE) {
        PutChar(b);
        return;
    }
    const ByteSpan s1 = FeedEscapeByte(b);
    for (int i = 0; i < s1.size; ++i) {
        const ByteSpan s2 = FeedGraphicsByte(s1.data[i]);
        for (int j = 0; j < s2.size; ++j)
            PutChar(s2.data[j]);
    }
}
