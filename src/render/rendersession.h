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

// Sizes the layers for font, puts every module into its start state with
// palette as the 16 colours, blanks the screen in them and opens the link.
void StartRenderTerminal(Terminal& t, const QFont& font, const uint32_t (&palette)[16]);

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
