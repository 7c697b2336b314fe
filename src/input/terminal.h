#pragma once
// One headless terminal: the screen and its layers, the interpreters and
// their queued answer (interp/terminal.h), and the keyboard and mouse state. The main
// window owns one, kestrix64-render owns one, and each test and fuzz input
// makes its own; several may exist side by side.
#include "input/keyboard.h"
#include "input/mouse.h"
#include "interp/terminal.h"

struct Terminal : TTerminalCore {
    TKeyboardState keyboard;
    TMouseState mouse;
};
