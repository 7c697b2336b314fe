#include "input/keyboard.h"

uint8_t LastKeyCode = 0;
uint64_t LastKeyTime = 0;
bool DisplayHold = false;
bool ScrollUpRequest = false;
bool LampTest = false;
bool DialogOpen = false;
