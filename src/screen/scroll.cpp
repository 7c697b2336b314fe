/*
 * Moves the cursor down and across and scrolls blocks of the screen. LineFeedStep, WrapStep and
 * TabStep are the motions PutChar uses. ScrollArea and ScrollLine move the layer's pixels through
 * TextCanvas, then the same cells of ScreenText and CellBytes, filling freed cells with the
 * current background. A dir other than +1 or -1 shows a message and changes nothing.
 */
#include "screen/screen.h"

#include "base/gccquirks.h"
#include "base/messages.h"
#include "colour/palette.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {
uint32_t BlankColour(const TColours& colours, int32_t background)
{
    return colours.Palette[background & 15];
}
}

void TScreen::LineFeedStep()
{
    CursorRow = CursorRow + 1;
    // Only stepping past the bottom margin scrolls: with ScrollBottom 20 a cursor on row 22 goes
    // to 23, then 24, then stays at 24 without scrolling.
    if (CursorRow == ScrollBottom + 1) {
        ScrollArea(1, ScrollTop, ScreenCols, ScrollBottom, 1);
        CursorRow = ScrollBottom;
    }
    if (CursorRow > ScreenRows)
        CursorRow = ScreenRows;
}

void TScreen::WrapStep()
{
    CursorCol = 1;
    LineFeedStep();
}

void TScreen::TabStep()
{
    if (CursorCol > ScreenCols)
        WrapStep();
    // At least one blank is drawn, up to the next stop at 9, 17 and so on: from column 5 cells
    // 5..8 are blanked and the cursor lands on 9; from 80 it lands on 81, a pending wrap.
    do {
        DrawChar(CursorCol, CursorRow, ' ');
        CursorCol = CursorCol + 1;
    } while ((CursorCol - 1) % 8 != 0);
}

void TScreen::ScrollArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dir)
{
    if (dir != 1 && dir != -1) {
        KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
        ShowPlainMessage("\r" + MessageLine("invalid area scroll value (+1,-1 required)") + "\r");
        KESTRIX_GCC_STRING_COPY_END
        return;
    }
    const int32_t left = std::clamp<int32_t>(std::min(col1, col2), 1, ScreenCols);
    const int32_t right = std::clamp<int32_t>(std::max(col1, col2), 1, ScreenCols);
    const int32_t top = std::clamp<int32_t>(std::min(row1, row2), 1, ScreenRows);
    const int32_t bottom = std::clamp<int32_t>(std::max(row1, row2), 1, ScreenRows);

    TextCanvas.ScrollRows(left, top, right, bottom, dir, BlankColour(Colours, Background));

    const size_t n = size_t(right - left + 1);
    for (uint8_t(*grid)[ScreenCols] : {ScreenText, CellBytes}) {
        // Upward, each row takes the one below it, top first, so every source row is read before
        // it is overwritten; the freed bottom row is blanked.
        if (dir > 0) {
            for (int32_t r = top; r < bottom; ++r)
                std::memcpy(&grid[r - 1][left - 1], &grid[r][left - 1], n);
            std::memset(&grid[bottom - 1][left - 1], ' ', n);
        } else {
            for (int32_t r = bottom; r > top; --r)
                std::memcpy(&grid[r - 1][left - 1], &grid[r - 2][left - 1], n);
            std::memset(&grid[top - 1][left - 1], ' ', n);
        }
    }
}

void TScreen::ScrollLine(int32_t col1, int32_t col2, int32_t row, int32_t dir)
{
    if (dir != 1 && dir != -1) {
        KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
        ShowPlainMessage("\r" + MessageLine("invalid line scroll value (+1,-1 required)") + "\r");
        KESTRIX_GCC_STRING_COPY_END
        return;
    }
    const int32_t left = std::clamp<int32_t>(std::min(col1, col2), 1, ScreenCols);
    const int32_t right = std::clamp<int32_t>(std::max(col1, col2), 1, ScreenCols);
    row = std::clamp<int32_t>(row, 1, ScreenRows);

    TextCanvas.ShiftCells(left, right, row, dir, BlankColour(Colours, Background));

    // Only right - left cells survive the shift: with left 5, right 80 and dir +1, cells 5..79
    // move to 6..80, the old cell 80 is lost and cell 5 is blanked; the ranges overlap, hence
    // memmove.
    const size_t n = size_t(right - left);
    for (uint8_t* line : {ScreenText[row - 1], CellBytes[row - 1]}) {
        if (dir < 0) {
            std::memmove(line + left - 1, line + left, n);
            line[right - 1] = ' ';
        } else {
            std::memmove(line + left, line + left - 1, n);
            line[left - 1] = ' ';
        }
    }
}
