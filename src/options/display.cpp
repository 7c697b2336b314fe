#include "options/display.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "interp/gfxcommand.h"
#include "interp/gfxlayer.h"
#include "interp/output.h"
#include "screen/putchar.h"
#include "screen/screen.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

namespace {
// The layers and the state that draws on them.
void ResetScreenAndInterpreters()
{
    ResetEscapeInterpreter();
    ResetGraphicsInterpreter();
    ResetTerminalOutput();
    ResetScreen();
    ResetGfxLayer();
}
}

void ResetTerminal(bool light)
{
    if (light) {
        ClearArea(1, 1, ScreenCols, ScreenRows);
        GfxClearLayer();
        MoveCursor(1, 1);
        return;
    }
    StopLog();
    ResetRings();
    CancelPaste();
    ResetScreenAndInterpreters();
}

void SetupLayers(const QFont& font)
{
    ScreenFont = font;
    SetupTextLayer(ScreenFont);
    SetupGfxLayer(int(ScreenPixelWidth()), int(ScreenPixelHeight()));
}

void ResetTerminalCore()
{
    ResetProgramFlags();
    ResetColours();
    ResetKeyboard();
    ResetMouse();
    StopLog();
    ResetPort();
    ResetSerialThreadState();
    EmptyRingsUnattended();
    CancelPaste();
    ResetScreenAndInterpreters();
    LastChar = 0;
    LastEscTime = 0;
}

TFontCheck CheckScreenFont(int cellWidth, int cellHeight, int windowWidth, int windowHeight, int textWidth,
                           int textHeight, int workWidth, int workHeight, int frameWidth, int titleHeight)
{
    TFontCheck c;
    if (cellWidth < MinCellWidth) {
        c.fit = FontFit::TooSmall;
        return c;
    }
    c.neededWidth = windowWidth - textWidth + cellWidth * 80;
    c.neededHeight = windowHeight - textHeight + cellHeight * 24;
    c.availableWidth = workWidth - 2 * frameWidth;
    c.availableHeight = workHeight - (titleHeight + frameWidth);
    if (c.availableWidth < c.neededWidth || c.availableHeight < c.neededHeight)
        c.fit = FontFit::TooLarge;
    return c;
}

void ReportRejectedFont(const TFontCheck& check)
{
    if (check.fit == FontFit::TooSmall)
        PostReport(TFontTooSmall{});
    else if (check.fit == FontFit::TooLarge)
        PostReport(TFontTooLarge{check.neededWidth, check.neededHeight, check.availableWidth, check.availableHeight});
}
