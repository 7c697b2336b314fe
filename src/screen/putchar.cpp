/*
 * Writes one received byte to the screen: PutChar records it in LastChar, draws bytes from 0x20 up
 * or acts on control bytes, sets CursorMoved if the position changed, then logs the byte.
 */
#include "screen/screen.h"

#include "base/flags.h"
#include "serial/log.h"

namespace {
void PutPrintable(TScreen& s, uint8_t ch)
{
    // Column 81 is a pending wrap: the cursor moves to the next line only when another printable
    // byte arrives.
    if (s.CursorCol > ScreenCols)
        s.WrapStep();
    if (s.InsertMode && s.CursorCol < ScreenCols)
        s.ScrollLine(s.CursorCol, ScreenCols, s.CursorRow, 1);
    s.DrawChar(s.CursorCol, s.CursorRow, ch);
    s.CursorCol = s.CursorCol + 1;
    // Without auto-wrap a byte drawn at column 80 leaves the cursor at 80.
    if (!s.AutoWrap && s.CursorCol > ScreenCols)
        s.CursorCol = ScreenCols;
}

void PutControl(TScreen& s, uint8_t ch)
{
    switch (ch) {
    case 0x07:
        QueueBell();
        break;
    case 0x08:
        if (s.CursorCol != 1)
            s.CursorCol = s.CursorCol - 1;
        break;
    case 0x09:
        s.TabStep();
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        s.LineFeedStep();
        break;
    case 0x0D:
        s.CursorCol = 1;
        break;
    default:
        break;
    }
}
}

void TScreen::PutChar(uint8_t ch)
{
    LastChar = ch;
    const int32_t col0 = CursorCol;
    const int32_t row0 = CursorRow;
    if (ch >= 0x20)
        PutPrintable(*this, ch);
    else
        PutControl(*this, ch);
    if (CursorCol != col0 || CursorRow != row0)
        CursorMoved = true;
    LogChar(Log, ch);
}
