#pragma once
// The Linux console mode: switched on by the user for a board running Linux
// (a shell, top, nano, dialog...). Without it the terminal shows every
// sequence it does not understand as text, so a device programmer sees it;
// with it the terminal behaves as a VT100/VT220-class terminal does: a
// well-formed sequence it does not know is consumed, strings (OSC, DCS) are
// swallowed up to their terminator, and the modes such programs rely on act.
#include "base/pstring.h"
#include "interp/escape.h"

#include <cstdint>
#include <string_view>

struct TTerminalCore;

// Where the console's parser stands between two bytes.
enum class TConsoleParse : uint8_t {
    Ground,          // text
    Escape,          // after ESC
    EscIntermediate, // ESC, then bytes 0x20-0x2F
    Csi,             // ESC [ and its parameters
    String,          // OSC, DCS, SOS, PM or APC body, up to its terminator
};

// The modes a program on the console sets; all back to these on a reset.
struct TConsoleModes {
    bool cursorKeys = false;     // DECCKM: arrow keys send ESC O A..D
    bool bracketedPaste = false; // a paste is framed by ESC [ 200 ~ ... ESC [ 201 ~
    bool g0Graphics = false;     // G0 holds the line-drawing set (ESC ( 0)
    bool g1Graphics = false;     // G1 holds it (ESC ) 0)
    bool shiftOut = false;       // SO: G1 is in use, until SI
};

// The parser's state for one sequence.
struct TConsoleSequence {
    TConsoleParse state = TConsoleParse::Ground;
    uint8_t leader = 0;        // "<", "=", ">" or "?" as the first parameter byte
    uint8_t intermediate = 0;  // the first intermediate byte, 0 for none
    bool malformed = false;    // a parameter byte where none may stand
    bool oscString = false;    // the string is an OSC, which BEL also ends
    TControlSequence params;
    PString text;              // the bytes so far, ESC first, for diagnostics traces
};

// The character sets in use, which ESC 7 saves with the cursor and ESC 8
// restores.
struct TConsoleCharsets {
    bool g0Graphics = false;
    bool g1Graphics = false;
    bool shiftOut = false;
};

struct TLinuxConsole {
    bool enabled = false; // the user's switch; kept by every reset
    TConsoleModes modes;
    TConsoleSequence seq;
    TConsoleCharsets saved;
};

// What the title of the window gets behind "offline" or the port while the
// mode is on; empty while it is off.
std::string_view LinuxConsoleTitleSuffix(const TTerminalCore& t);

// Feeds one received byte while the mode is on; the same contract as
// FeedEscapeByte (what to hand on to the graphics interpreter).
ByteSpan FeedConsoleByte(TTerminalCore& t, uint8_t b);

// Whether the byte must take the interpreters' road although no sequence is
// being collected: SO, SI and DEL, and text while the line-drawing set is in
// use. Inline: the dispatcher asks for every plain byte.
inline bool ConsoleTranslates(const TLinuxConsole& c, uint8_t b)
{
    if (!c.enabled)
        return false;
    const TConsoleModes& m = c.modes;
    return b == 0x0E || b == 0x0F || b == 0x7F || (m.shiftOut ? m.g1Graphics : m.g0Graphics);
}

// The modes and the parser back to their start; the switch stays.
void ResetConsoleModes(TLinuxConsole& c);

// The bytes an arrow key sends: ESC O A..D instead of ESC [ A..D while cursor
// key mode is set; any other key string unchanged.
std::string_view CursorKeyBytes(const TTerminalCore& t, std::string_view bytes);

// The frame of a paste while bracketed paste is set, else empty.
std::string_view PasteOpening(const TTerminalCore& t);
std::string_view PasteClosing(const TTerminalCore& t);

// The line-drawing set: the code page 437 byte the text layer draws for a
// byte 0x5F..0x7E, or the byte itself where code page 437 has no such glyph.
uint8_t SpecialGraphicsByte(uint8_t b);
