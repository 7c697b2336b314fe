#pragma once
// The terminal the renderer feeds: the headless core in its start state,
// connected and not pasting, so it answers ENQ and the reports as the window
// would; diagnostics off; the bell only counts its tones, as nothing plays
// them. No serial thread runs and no settings file is read or written.
#include <QFont>

#include <cstddef>
#include <cstdint>
#include <string>

struct Terminal;

// What the screen looks like: the window's start without a settings file,
// unless a settings file, a palette file or a font size says otherwise.
struct TRenderLook {
    QFont font;
    uint32_t palette[16] = {}; // the true colours, without the black/white swap
    int32_t fontColour = 7;    // the font colour menu's choice, 1..8 (8: swap B/W)
    int32_t dimming = 0;       // the dimmable text menu's choice, 0..2
};
// The design font, DefaultPalette, WHITE and dimming enabled.
TRenderLook DesignLook();

// Sizes the layers for the look's font, puts every module into its start
// state with the look's colours and options, blanks the screen in them and
// opens the link.
void StartRenderTerminal(Terminal& t, const TRenderLook& look);

// Passes bytes through the receive path, one at a time, as the main tick
// does. What the terminal sends back is appended to replies, or dropped when
// replies is null; it is taken out of the transmit ring after every byte, so
// no answer is lost to a full ring.
void ReceiveBytes(Terminal& t, const uint8_t* data, size_t size, std::string* replies);

// The 24 screen rows as the select/copy view shows them, each ended by a line
// feed; in the Linux console mode the bytes drawn instead, so line drawing
// shows as its code page 437 bytes rather than "?".
std::string ScreenTextLines(const Terminal& t);
// "ROW COL" and a line feed: the cursor as the cursor position report gives
// it (column 81 while a wrap is pending).
std::string CursorLine(const Terminal& t);
