#pragma once
// The escape sequence interpreter: first stage of every received byte.
#include "base/pstring.h"

#include <cstdint>
#include <string_view>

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

// Monotonic time of the last accepted escape sequence. The paste engine
// starts careful after one (and after a new link or a paste's start).
extern uint64_t LastEscTime;

// The interpreter's start state: no sequence being collected, nothing saved
// by ESC 7, mouse reporting off.
void ResetEscapeInterpreter();

// Returns what to pass on: the byte itself, nothing while collecting or after
// an accepted sequence, or the whole rejected sequence.
ByteSpan FeedEscapeByte(uint8_t b);

// The three readings of a control sequence's parameter text (the bytes
// between ESC "[" and the final character).
//
// One decimal number that fits a signed 32-bit integer; empty text is 0.
// False for anything else (";", "?", a value beyond 2147483647).
bool EscSingleNumber(std::string_view p, int32_t& value);
// 0 for empty text, -1 when it holds anything but digits and ";", otherwise
// the number of ";" plus one.
int32_t EscParamCount(std::string_view p);
// Parameter k (1-based) of a ";" list; empty, missing or out-of-range is 0.
int32_t EscParam(std::string_view p, int32_t k);
