#include "screen/screen.h"

#include "base/flags.h"
#include "serial/log.h"

void TScreen::PutPrintable(uint8_t ch)
{
    if (CursorCol > ScreenCols)
        WrapStep();
    if (InsertMode && CursorCol < ScreenCols)
        ScrollLine(CursorCol, ScreenCols, CursorRow, 1);
    DrawChar(CursorCol, CursorRow, ch);
    CursorCol = CursorCol + 1;
    if (!AutoWrap && CursorCol > ScreenCols)
        CursorCol = ScreenCols;
}

void TScreen::PutControl(uint8_t ch)
{
    switch (ch) {
    case 0x07:
        QueueBell();
        break;
    case 0x08:
        if (CursorCol != 1)
            CursorCol = CursorCol - 1;
        break;
    case 0x09:
        TabStep();
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        LineFeedStep();
        break;
    case 0x0D:
        CursorCol = 1;
        break;
    default:
        break;
    }
}

void TScreen::PutChar(uint8_t ch)
{
    LastChar = ch;
    const int32_t col0 = CursorCol;
    const int32_t row0 = CursorRow;
    if (ch >= 0x20)
        PutPrintable(ch);
    else
        PutControl(ch);
    if (CursorCol != col0 || CursorRow != row0)
        CursorMoved = true;
    LogChar(ch);
}
