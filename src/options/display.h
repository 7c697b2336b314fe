#pragma once
// Display options, clearing and reset.
#include <atomic>

// 0 off, 1 received chunks on standard output, 2 traces of escape sequences
// and graphics commands. Not saved; 0 at every start.
extern std::atomic<int> DiagnosticsMode;

// The full reset (light false) stops logging, empties both rings, ends a paste
// and puts attributes, ink, modes and the scroll region back to their start
// values; both forms clear both layers and home the cursor.
void ResetTerminal(bool light);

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
