#pragma once
// The graphics command interpreter: DLE keyword parameters CR.
#include "base/pstring.h"

#include <cstdint>
#include <string_view>

struct TTerminalCore;

// The interpreter's state; the member initialisers are its start state: no
// command being collected, no line feed to swallow.
struct TGfxInterpreter {
    bool GfxActive = false;
    PString GfxBuffer;
    bool SwallowLineFeed = false;
    // What FeedGraphicsByte hands on; valid until the next call.
    uint8_t PassedByte = 0;
    PString Rejected;
};

ByteSpan FeedGraphicsByte(TTerminalCore& t, uint8_t ch);

// One parameter of a graphics command: a decimal number (optional sign,
// digits, an optional fraction after the locale's decimal separator, an
// optional exponent), truncated toward zero. False when the text is not such
// a number or the truncated value lies outside the signed 64-bit range;
// otherwise value is its low 32 bits.
bool GfxDecimalParam(std::string_view text, int32_t& value);
// The same with a given decimal separator.
bool GfxDecimalParamWith(std::string_view text, std::string_view separator, int32_t& value);
