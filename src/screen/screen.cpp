/*
 * Builds the design font and draws, clears and resets the character screen. DrawChar picks palette
 * entries from the attributes and DimChoice, queues the glyph on TextCanvas and mirrors the byte
 * into ScreenText and CellBytes. ResetScreen and ClearArea blank both grids and the layer
 * together, so the shadow text and the pixels stay in step.
 */
#include "screen/screen.h"

#include "colour/palette.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstring>

QFont DesignScreenFont()
{
    QFont f(QStringLiteral("Monospace"));
    f.setPixelSize(16);
    f.setStyleHint(QFont::Monospace);
    return f;
}


// Indexed by the byte minus 0x7F, so index 0 is byte 0x7F and index 128 is 0xFF; bytes below 0x7F
// are drawn as themselves.
const char32_t HighCharTable[129] = {
    0x2302, // 0x7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25AA, 0x00A0,
};

namespace {
// The palette entry for an index with a brightness offset; indexes outside
// 0..15 cannot arise from the interpreters, but the attributes are plain
// fields, so stay inside the table whatever they hold.
uint32_t Entry(const TColours& colours, int32_t index)
{
    // For example, Foreground 7 plus the bright offset 8 gives entry 15, while 23 would wrap to
    // entry 7.
    return colours.Palette[index & 15];
}
}

void TScreen::DrawChar(int32_t col, int32_t row, uint8_t ch)
{
    // DimChoice 0 brightens the text unless Dim is set, 1 always brightens it, and any other value
    // also brightens a non-zero background: Foreground 7 on Background 4 then uses entries 15 and
    // 12, while background 0 stays entry 0.
    int32_t fgBright = 8;
    int32_t bgBright = 0;
    if (Colours.DimChoice == 0)
        fgBright = Dim ? 0 : 8;
    else if (Colours.DimChoice != 1)
        bgBright = Background != 0 ? 8 : 0;

    uint32_t text = Entry(Colours, Foreground + fgBright);
    uint32_t back = Entry(Colours, Background + bgBright);
    // The swap comes after brightening, so reversed text takes the background's entry as its
    // colour.
    if (Reverse)
        std::swap(text, back);

    // SkipDraw spares only the layer; the grids below are still updated, so the screen text stays
    // right.
    if (!SkipDraw)
        TextCanvas.DrawGlyph(col, row, ch, text, back, FontStyle);
    if (col >= 1 && col <= ScreenCols && row >= 1 && row <= ScreenRows) {
        ScreenText[row - 1][col - 1] = (ch >= 0x20 && ch <= 0x7E) ? ch : '?';
        CellBytes[row - 1][col - 1] = ch;
    }
}

void TScreen::ResetAttributes()
{
    Dim = false;
    Reverse = false;
    FontStyle = 0;
    Foreground = Colours.DefaultForeground;
    Background = Colours.DefaultBackground;
}

void TScreen::ResetScreen()
{
    // Only the TScreenState part is reset, leaving Colours, the canvas, the cell size, LastChar
    // and the log as they were; ResetAttributes must follow so the colours come from Colours, and
    // ClearArea after that because it fills with Background.
    static_cast<TScreenState&>(*this) = TScreenState{};
    ResetAttributes();
    ClearArea(1, 1, ScreenCols, ScreenRows);
    MoveCursor(1, 1);
}

void TScreen::MoveCursor(int32_t col, int32_t row)
{
    // Values other than -1 are clamped, so 0 becomes 1 and 100 becomes 80; CursorMoved is set even
    // when nothing changes.
    if (col != -1)
        CursorCol = std::clamp<int32_t>(col, 1, ScreenCols);
    if (row != -1)
        CursorRow = std::clamp<int32_t>(row, 1, ScreenRows);
    CursorMoved = true;
}

void TScreen::ClearArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    // Corners in any order are sorted and clamped: ClearArea(90, 5, 3, 2) clears columns 3..80 of
    // rows 2..5.
    const int32_t left = std::clamp<int32_t>(std::min(col1, col2), 1, ScreenCols);
    const int32_t right = std::clamp<int32_t>(std::max(col1, col2), 1, ScreenCols);
    const int32_t top = std::clamp<int32_t>(std::min(row1, row2), 1, ScreenRows);
    const int32_t bottom = std::clamp<int32_t>(std::max(row1, row2), 1, ScreenRows);
    TextCanvas.FillCells(left, top, right, bottom, Entry(Colours, Background));
    for (int32_t r = top; r <= bottom; ++r) {
        std::memset(&ScreenText[r - 1][left - 1], ' ', size_t(right - left + 1));
        std::memset(&CellBytes[r - 1][left - 1], ' ', size_t(right - left + 1));
    }
}

void MeasureCell(const QFont& font, uint32_t& width, uint32_t& height)
{
    const QFontMetrics fm(font);
    // At least 1 pixel each way, so a zero metric never gives the layer an empty image.
    width = uint32_t(std::max(fm.horizontalAdvance(QLatin1Char('#')), 1));
    height = uint32_t(std::max(fm.height(), 1));
}

void TScreen::SetupTextLayer(const QFont& font)
{
    MeasureCell(font, CellWidth, CellHeight);
    TextCanvas.Resize(int(CellWidth), int(CellHeight));
    // Bold and underline are cleared here because RenderGlyph sets them for each glyph from its
    // style.
    QFont canvasFont = font;
    canvasFont.setBold(false);
    canvasFont.setUnderline(false);
    TextCanvas.SetFont(canvasFont);
}
