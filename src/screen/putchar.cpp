#include "screen/putchar.h"

#include "base/flags.h"
#include "screen/screen.h"
#include "screen/scroll.h"
#include "serial/log.h"

uint8_t LastChar = 0;

namespace {
void PutPrintable(uint8_t ch)
{
    if (CursorCol > 80)
        WrapStep();
    if (InsertMode && CursorCol < 80)
        ScrollLine(CursorCol, 80, CursorRow, 1);
    DrawChar(CursorCol, CursorRow, ch);
    CursorCol = CursorCol + 1;
}

void PutControl(uint8_t ch)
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
}

void PutChar(uint8_t ch)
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
