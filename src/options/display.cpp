/*
 * Resets a terminal lightly or fully, sizes its two layers from a font, and checks whether a new
 * screen font's 80 x 24 cells fit the monitor's work area. Both full resets end in
 * ResetScreenAndInterpreters; the core reset also clears program flags, colours, input state, port
 * and serial thread.
 */
#include "options/display.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/paste.h"
#include "input/terminal.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

void ResetTerminal(Terminal& t, bool light)
{
    // Interpreters, log, rings and paste stay as they are; only pixels and the cursor change.
    if (light) {
        t.screen.ClearArea(1, 1, ScreenCols, ScreenRows);
        GfxClearLayer(t.gfx);
        t.screen.MoveCursor(1, 1);
        return;
    }
    StopLog(t.screen.Log);
    ResetRings();
    CancelPaste(t.paste);
    ResetScreenAndInterpreters(t);
}

void SetupLayers(Terminal& t, const QFont& font)
{
    t.screen.SetupTextLayer(font);
    // The graphics layer takes the text layer's pixel size, so the text layer must be set up
    // first.
    SetupGfxLayer(t.gfx, int(t.screen.PixelWidth()), int(t.screen.PixelHeight()));
}

void ResetTerminalCore(Terminal& t)
{
    ResetProgramFlags();
    t.screen.Colours = TColours{};
    t.keyboard = TKeyboardState{};
    t.mouse = TMouseState{};
    StopLog(t.screen.Log);
    ResetPort();
    ResetSerialThreadState();
    EmptyRingsUnattended();
    CancelPaste(t.paste);
    ResetScreenAndInterpreters(t);
    t.screen.LastChar = 0;
    // Only this reset clears it; ResetScreenAndInterpreters leaves it.
    t.LastEscTime = 0;
}

TFontCheck CheckScreenFont(int cellWidth, int cellHeight, int windowWidth, int windowHeight, int textWidth,
                           int textHeight, int workWidth, int workHeight, int frameWidth, int titleHeight)
{
    TFontCheck c;
    // Rejected before any size is worked out, so all four sizes stay 0.
    if (cellWidth < MinCellWidth) {
        c.fit = FontFit::TooSmall;
        return c;
    }
    // The window's border around the text bitmap plus 80 new cells: window 660, text 640, cell 10
    // gives 820.
    c.neededWidth = windowWidth - textWidth + cellWidth * ScreenCols;
    c.neededHeight = windowHeight - textHeight + cellHeight * ScreenRows;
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
