#pragma once
// The character screen: 80 x 24 cells, the cursor, the scroll region, the
// attributes of new characters, the shadow text and the text layer bitmap.
#include "colour/palette.h"
#include "screen/textlayer.h"
#include "serial/log.h"

#include <cstdint>

// Font styles of new characters.
constexpr uint8_t StyleBold = 1;
constexpr uint8_t StyleUnderline = 4;

// The design font: "Monospace" at 16 pixels, the screen font until the
// settings or the font command change it.
QFont DesignScreenFont();

// Glyphs for the bytes 0x7F..0xFF (code page 437, with 0x7F a house and 0xFE
// a small square).
extern const char32_t HighCharTable[129];

// What a full reset of the screen puts back; the member initialisers are the
// start state.
struct TScreenState {
    // The character in each cell, row-major, row 1 first: printable ASCII as
    // written, any other byte as '?', blanks as spaces; zero until the first
    // clear.
    uint8_t ScreenText[ScreenRows][ScreenCols] = {};
    // The byte drawn in each cell, above 0x7E too (its code page 437 glyph),
    // blanks as spaces; zero until the first clear. Line drawing shows here,
    // where ScreenText has "?".
    uint8_t CellBytes[ScreenRows][ScreenCols] = {};
    int32_t CursorCol = 1; // 1..80, or 81: the next printable character wraps first
    int32_t CursorRow = 1; // 1..24
    bool CursorMoved = false;
    bool CursorEnabled = true;
    int32_t ScrollTop = 1;
    int32_t ScrollBottom = ScreenRows;
    int32_t Foreground = 7;
    int32_t Background = 0;
    uint8_t FontStyle = 0;
    bool Dim = false;
    bool Reverse = false;
    bool InsertMode = false;
    // Off (DECAWM reset, Linux console mode only): a character written in the
    // last column leaves the cursor there, and the next one overwrites it.
    bool AutoWrap = true;
    // Set by the main tick while the receive ring is nearly full: glyphs are
    // recorded but not painted.
    bool SkipDraw = false;
};

// One terminal's screen: its state, the text layer it draws on, the cell
// size of the layer's font, the terminal's colours and the log of what it
// shows. A reset leaves the layer's font and size, the colours and the log
// alone.
struct TScreen : TScreenState {
    // Here rather than beside the screen because drawing, attribute resets
    // and SGR all read them, and a screen on its own (as in its tests) still
    // draws with colours of its own.
    TColours Colours;
    uint32_t CellWidth = 8;
    uint32_t CellHeight = 16;
    TextLayer TextCanvas;
    // The byte most recently handed to PutChar.
    uint8_t LastChar = 0;
    // The log file of the displayed text ("LOG to file").
    TLog Log;

    uint32_t PixelWidth() const { return ScreenCols * CellWidth; }
    uint32_t PixelHeight() const { return ScreenRows * CellHeight; }

    // The attributes of new characters as after SGR 0: not dim, not reversed,
    // no style, the default colours.
    void ResetAttributes();
    // The screen's start state: attributes reset, cursor shown, insert mode
    // off, the whole screen as scroll region, glyphs painted, every cell blank
    // in the default background and the cursor at 1,1.
    void ResetScreen();

    void DrawChar(int32_t col, int32_t row, uint8_t ch);
    // -1 keeps that coordinate.
    void MoveCursor(int32_t col, int32_t row);
    void ClearArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

    // dir +1 moves the contents up, -1 down; corners in any order, inclusive.
    void ScrollArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dir);
    // dir +1 moves the cells right (a blank is inserted at the left end), -1 left.
    void ScrollLine(int32_t col1, int32_t col2, int32_t row, int32_t dir);
    // The three motion steps of PutChar.
    void LineFeedStep();
    void WrapStep();
    void TabStep();

    // Printable bytes are drawn and advance the cursor; BEL, BS, HT, LF, VT,
    // FF and CR act; other control bytes do nothing. Every byte then goes to
    // the log.
    void PutChar(uint8_t ch);

    // Gives the text layer its font and size from the cell; the layer is
    // black and ScreenText zero until the first clear.
    void SetupTextLayer(const QFont& font);
};

// Measures the cell of a screen font: the width and height of "#".
void MeasureCell(const QFont& font, uint32_t& width, uint32_t& height);
