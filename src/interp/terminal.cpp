/*
 * Rebuilds the interpreters and queued answer, then resets console modes, screen and graphics
 * layer.
 */
#include "interp/terminal.h"

void ResetScreenAndInterpreters(TTerminalCore& t)
{
    t.escape = TEscapeState{};
    t.graphics = TGfxInterpreter{};
    t.output = TTerminalOutput{};
    ResetConsoleModes(t.console);
    t.screen.ResetScreen();
    ResetGfxLayer(t.gfx);
}
