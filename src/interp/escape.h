#pragma once
// The escape sequence interpreter: first stage of every received byte.
#include "base/pstring.h"

#include <cstdint>
#include <string_view>

struct TTerminalCore;
struct TScreen;

struct TSavedCursor {
    int32_t col = -1;
    int32_t row = -1;
    int32_t foreground = -1;
    int32_t background = -1;
    uint8_t fontStyle = 0;
    bool dim = false;
    bool reverse = false;
};

// The parameter bytes of a control sequence (between ESC "[" and the final
// byte: digits, ";" and "?"), parsed as they arrive.
struct TControlSequence {
    // ESC "[" and at most 248 parameter bytes fit the limit of a sequence.
    static constexpr int MaxArgs = 250;
    static constexpr int32_t ArgMissing = -1;  // an empty parameter
    static constexpr int32_t ArgTooLarge = -2; // beyond 2147483647

    bool privateMode = false; // "?" as the first byte
    bool strayMark = false;   // "?" anywhere after the first byte
    bool zeroPadded = false;  // a parameter written with a leading zero
    int32_t count = 0;        // parameters: 0 for no text, else the ";" plus one
    int32_t args[MaxArgs] = {}; // the first `count` are set

    // Forgets the parameters of the last sequence (args are set as they come).
    void Clear()
    {
        privateMode = strayMark = zeroPadded = false;
        count = 0;
    }
    // Takes one parameter byte.
    void Add(uint8_t b);
};

// The text of a control sequence's parameters parsed at once.
TControlSequence ParseControlSequence(std::string_view params);
// Its three readings:
//
// One decimal number that fits a signed 32-bit integer; no text is 0. False
// for anything else (";", "?", a value beyond 2147483647).
bool CsiSingleNumber(const TControlSequence& q, int32_t& value);
// The number of parameters of a ";" list (0 for no text), or -1 when the text
// holds a "?".
int32_t CsiListCount(const TControlSequence& q);
// Parameter k (1-based) of a ";" list; empty, missing or too large is 0.
int32_t CsiListArg(const TControlSequence& q, int32_t k);

// The interpreter's state; the member initialisers are its start state: no
// sequence being collected, nothing saved by ESC 7, mouse reporting off.
struct TEscapeState {
    bool EscActive = false;
    PString EscBuffer;
    TSavedCursor SavedCursor;
    // Bits 0-7: which mouse events are reported (0x01 press, 0x10 press and
    // release); bits 8-15: the encoding (0x100 SGR, 0x1000 URXVT).
    int32_t MouseMode = 0;
    TControlSequence Sequence;
    // What FeedEscapeByte hands on. EscBuffer itself is emptied when a
    // sequence ends, so the result needs a buffer of its own.
    PString Result;
};

// Returns what to pass on: the byte itself, nothing while collecting or after
// an accepted sequence, or the whole rejected sequence.
ByteSpan FeedEscapeByte(TTerminalCore& t, uint8_t b);

// The actions of the known sequences, for the Linux console's parser
// (interp/linuxconsole.h), which reads sequences its own way. Each returns
// false, having changed nothing, for a form it does not take.
bool ActOnControlSequence(TTerminalCore& t, uint8_t final, const TControlSequence& q);
bool ActOnEscape(TTerminalCore& t, uint8_t b);
// One mode of ESC [ h / l (private: ESC [ ? h / l).
bool SetKnownMode(TTerminalCore& t, bool privateMode, int32_t mode, bool set);
// One value of ESC [ m.
void ApplyAttributeValue(TScreen& s, int32_t v);
