#include "options/display.h"

#include "input/paste.h"
#include "interp/escape.h"
#include "interp/gfxlayer.h"
#include "screen/screen.h"
#include "serial/log.h"
#include "serial/reports.h"
#include "serial/rings.h"

std::atomic<int> DiagnosticsMode{0};

namespace {
void ResetModesAndAttributes()
{
    Dim = false;
    Reverse = false;
    FontStyle = 0;
    Foreground = DefaultForeground;
    Background = DefaultBackground;
    GfxInk(255, 0, 0, 1);
    MouseMode = 0;
    CursorEnabled = true;
    InsertMode = false;
    ScrollTop = 1;
    ScrollBottom = 24;
}
}

void ResetTerminal(bool light)
{
    if (!light) {
        if (LogActive)
            StopLog();
        ResetRings();
        CancelPaste();
        ResetModesAndAttributes();
    }
    ClearArea(1, 1, 80, 24);
    GfxClearLayer();
    MoveCursor(1, 1);
}

TFontCheck CheckScreenFont(int cellWidth, int cellHeight, int windowWidth, int windowHeight, int textWidth,
                           int textHeight, int workWidth, int workHeight, int frameWidth, int titleHeight)
{
    TFontCheck c;
    if (cellWidth < 8) {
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
        PostReport(ReportFontTooSmall);
    else if (check.fit == FontFit::TooLarge)
        PostReport(ReportFontTooLarge, std::string(), check.neededWidth, check.neededHeight, check.availableWidth,
                   check.availableHeight);
}
