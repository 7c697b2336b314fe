#pragma once
// The one operation that writes characters to the screen at the cursor.
#include <cstdint>

// The byte most recently handed to PutChar.
extern uint8_t LastChar;

// Printable bytes are drawn and advance the cursor; BEL, BS, HT, LF, VT, FF
// and CR act; other control bytes do nothing. Every byte then goes to the log.
void PutChar(uint8_t ch);
