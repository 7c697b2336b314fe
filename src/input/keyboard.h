#pragma once
// Keyboard translation and the key commands.
#include <atomic>
#include <cstdint>

extern uint8_t LastKeyCode;
extern uint64_t LastKeyTime;
extern bool DisplayHold;
extern bool ScrollUpRequest;
extern bool LampTest;
extern bool DialogOpen;
