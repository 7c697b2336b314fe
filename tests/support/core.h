#pragma once
// Shared by the tests of the headless core: a fresh terminal and the few
// ways tests look at it.
#include "base/pstring.h"
#include "input/terminal.h"

#include <cstdint>
#include <string>
#include <string_view>

// A new terminal, as just started, on the design font, and every other
// module in its start state (no link, no paste, default colours, empty rings,
// blank screen, cursor at 1,1, clear and hidden graphics layer), both layers
// sized from the design font's cell. It becomes the terminal Term() gives.
Terminal& FreshCore();
// The terminal the test works on: the last FreshCore's, or the one given to
// UseTerminal (a window's).
Terminal& Term();
void UseTerminal(Terminal& t);

// The bytes queued for sending (nothing drains Link.TxRing in these tests).
std::string Transmitted();
// The same, and the ring emptied.
std::string TakeTransmitted();
// What the interpreters have queued as their answer since it was last taken.
std::string TakeAnswer();
// Row r (1-based) of the ScreenText of Term().
std::string ScreenRow(int r);

// ---- the rings and the port, as the serial thread would see them

// Bytes arriving from the device: pushed into Link.RxRing as the serial thread
// does (a failed push fails the test).
void PushReceived(std::string_view bytes);
// The received bytes not yet taken, taken now as the main tick would.
std::string TakeReceived();
// The port as at start: none open or remembered, no phase, the serial
// thread in no call, neither paused nor asked for passes (the port's, the
// serial thread's and the rings' own resets, which FreshCore runs too).
void ForgetPorts();

// ---- the screen and the interpreters

// Row r without its trailing blanks.
std::string ScreenRowTrimmed(int r);
// Everything an interpreter hands on for bytes fed to it one by one.
std::string HandedOn(ByteSpan (*feed)(TTerminalCore&, uint8_t), std::string_view bytes);
// A cell of width x height pixels for the pixel arithmetic of the mouse, the
// size report and the graphics layer, which is sized to 80 x 24 such cells
// and cleared. The text layer keeps the cell of its font.
void UseCellSize(uint32_t width, uint32_t height);
