#pragma once
// The road of every received byte: ENQ is answered, everything else passes
// the escape interpreter, then the graphics interpreter, then PutChar. What
// the interpreters answer goes back through the reply path.
#include <cstdint>

struct Terminal;

void DispatchReceivedByte(Terminal& t, uint8_t b);
// The whole road for a byte other than ENQ, without the shortcut the
// dispatcher takes for plain text outside any sequence or command.
void InterpretReceivedByte(Terminal& t, uint8_t b);
