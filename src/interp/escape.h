#pragma once
// The escape sequence interpreter: first stage of every received byte.
#include "app/pstring.h"

#include <cstdint>

extern bool EscActive;
extern PString EscBuffer;

struct TSavedCursor {
    int32_t col = -1;
    int32_t row = -1;
    int32_t foreground = -1;
    int32_t background = -1;
    uint8_t fontStyle = 0;
    bool dim = false;
    bool reverse = false;
};
extern TSavedCursor SavedCursor;

// Bits 0-7: which mouse events are reported (0x01 press, 0x10 press and
// release); bits 8-15: the encoding (0x100 SGR, 0x1000 URXVT).
extern int32_t MouseMode;

// Returns what to pass on: the byte itself, nothing while collecting or after
// an accepted sequence, or the whole rejected sequence.
ByteSpan FeedEscapeByte(uint8_t b);
