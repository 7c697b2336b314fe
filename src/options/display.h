#pragma once
// Display options, clearing and reset.
#include <QFont>

struct Terminal;

// The full reset (light false) stops logging, empties both rings, ends a paste
// and puts the interpreters, the screen and the graphics layer into their
// start states: a sequence or command half received is forgotten, attributes,
// ink, modes and the scroll region are back to their start values. The light
// reset (after a font change) only clears both layers and homes the cursor.
void ResetTerminal(Terminal& t, bool light);

// Gives the text layer of the terminal the font and sizes both layers to 80 x 24
// of its cells; both become blank.
void SetupLayers(Terminal& t, const QFont& font);

// Everything a terminal session holds, put into its start state, as for a
// terminal that has just started: colours and options from the defaults, no
// link, no paste, no log, both rings empty. The layers keep their size. For
// the headless uses of the core (tests, fuzzing, rendering) that run no
// serial thread.
void ResetTerminalCore(Terminal& t);

// The narrowest cell a screen font may have, in pixels.
constexpr int MinCellWidth = 8;

// The result of trying a new screen font against the space the window has.
enum class FontFit { Fits, TooSmall, TooLarge };
struct TFontCheck {
    FontFit fit = FontFit::Fits;
    int neededWidth = 0;
    int neededHeight = 0;
    int availableWidth = 0;
    int availableHeight = 0;
};
// cellWidth/cellHeight: the new cell; windowWidth/Height and textWidth/Height:
// the window and the text bitmap now; work area and frame of the monitor.
TFontCheck CheckScreenFont(int cellWidth, int cellHeight, int windowWidth, int windowHeight, int textWidth,
                           int textHeight, int workWidth, int workHeight, int frameWidth, int titleHeight);
// Posts the report for a rejected font.
void ReportRejectedFont(const TFontCheck& check);
