#pragma once
// The character screen: 80 x 24 cells, the cursor, the scroll region, the
// attributes of new characters, the shadow text and the two layer bitmaps.
#include "screen/textlayer.h"

#include <cstdint>

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 24;

// Font styles of new characters.
constexpr uint8_t StyleBold = 1;
constexpr uint8_t StyleUnderline = 4;

extern uint32_t CellWidth;
extern uint32_t CellHeight;
uint32_t ScreenPixelWidth();
uint32_t ScreenPixelHeight();

extern TextLayer TextCanvas;
// The screen font (the cursor block's font): "Monospace" at 16 pixels until
// the settings or the font command change it. The text layer draws a copy.
extern QFont ScreenFont;
// The design font: "Monospace" at 16 pixels.
QFont DesignScreenFont();

// The character in each cell, row-major, row 1 first: printable ASCII as
// written, any other byte as '?', blanks as spaces.
extern uint8_t ScreenText[ScreenRows][ScreenCols];

extern int32_t CursorCol; // 1..80, or 81: the next printable character wraps first
extern int32_t CursorRow; // 1..24
extern bool CursorMoved;
extern bool CursorEnabled;
extern int32_t ScrollTop;
extern int32_t ScrollBottom;
extern int32_t Foreground;
extern int32_t Background;
extern uint8_t FontStyle;
extern bool Dim;
extern bool Reverse;
extern bool InsertMode;
// Set by the main tick while the receive ring is nearly full: glyphs are
// recorded but not painted.
extern bool SkipDraw;

// Glyphs for the bytes 0x7F..0xFF (code page 437, with 0x7F a house and 0xFE
// a small square).
extern const char32_t HighCharTable[129];

// The attributes of new characters as after SGR 0: not dim, not reversed,
// no style, the default colours.
void ResetAttributes();

// The screen's start state: attributes reset, cursor shown, insert mode off,
// the whole screen as scroll region, glyphs painted, every cell blank in the
// default background and the cursor at 1,1.
void ResetScreen();

void DrawChar(int32_t col, int32_t row, uint8_t ch);
void MoveCursor(int32_t col, int32_t row);
void ClearArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

// Measures the cell of a screen font: the width and height of "#".
void MeasureCell(const QFont& font, uint32_t& width, uint32_t& height);
// Gives the text layer its font and size from the cell; the layer is black
// and ScreenText zero until the first clear.
void SetupTextLayer(const QFont& font);
