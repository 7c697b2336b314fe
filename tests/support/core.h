#pragma once
// Shared by the tests of the headless core: a fresh terminal and the few
// ways tests look at it.
#include <string>

// A terminal as just started, on the design font: every module in its start
// state (no link, no paste, default colours, empty rings, blank screen,
// cursor at 1,1, clear and hidden graphics layer), both layers sized from the
// design font's cell.
void FreshCore();

// The bytes queued for sending (nothing drains TxRing in these tests).
std::string Transmitted();
// The same, and the ring emptied.
std::string TakeTransmitted();
// What the interpreters have queued as their answer since it was last taken.
std::string TakeAnswer();
// Row r (1-based) of ScreenText.
std::string ScreenRow(int r);
