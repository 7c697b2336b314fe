#pragma once
// One headless terminal: the screen and its layers, the interpreters and
// their queued answer (interp/terminal.h), the keyboard and mouse state, and
// the paste engine. The main window owns one, kestrix64-render owns one, and
// each test and fuzz input makes its own; several may exist side by side.
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/paste.h"
#include "interp/terminal.h"

struct Terminal : TTerminalCore {
    TKeyboardState keyboard;
    TMouseState mouse;
    // What is being pasted on the link this terminal answers on; while a
    // paste runs, keys, mouse reports and answers are not sent.
    TPasteEngine paste;
};
