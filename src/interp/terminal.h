#pragma once
// What the interpreters work on: one terminal's screen, graphics layer,
// interpreters and queued answer. Several may exist side by side; each starts
// in its start state (the layers unsized until SetupLayers).
#include "interp/escape.h"
#include "interp/gfxcommand.h"
#include "interp/gfxlayer.h"
#include "interp/linuxconsole.h"
#include "interp/output.h"
#include "screen/screen.h"

struct TTerminalCore {
    TScreen screen;
    TGfxLayer gfx;
    TEscapeState escape;
    TGfxInterpreter graphics;
    TTerminalOutput output;
    // The Linux console mode and what programs set in it.
    TLinuxConsole console;
    // Monotonic time of the last escape sequence received (accepted, or any
    // in the Linux console mode). The paste engine paces carefully for a
    // while after one; a new link and a paste's start set it too. The
    // interpreters' reset leaves it: only the full reset clears it.
    uint64_t LastEscTime = 0;
};

// Puts the interpreters, the screen and the graphics layer into their start
// states (a sequence or command half received is forgotten; attributes, ink,
// modes and the scroll region are back to their start values) and drops an
// answer not yet taken. The layers keep their size and font; the Linux
// console mode stays switched as it was, its modes back at their start.
void ResetScreenAndInterpreters(TTerminalCore& t);
