#pragma once
// The road of every received byte: ENQ is answered, everything else passes
// the escape interpreter, then the graphics interpreter, then PutChar.
#include <cstdint>

// The byte most recently handed to PutChar.
extern uint8_t LastChar;

void DispatchReceivedByte(uint8_t b);
void PutChar(uint8_t ch);
