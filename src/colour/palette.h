#pragma once
// The 16-colour palette of the text layer and the two colour options.
// Entries 0-7 are the dimmed forms of black, red, green, yellow, blue,
// magenta, cyan, white; entry i + 8 is the normal form of entry i.
#include <cstdint>

extern uint32_t Palette[16];
extern const uint32_t DefaultPalette[16];
// While set, entries 0 and 15 of Palette hold 0xFFFFFF minus their true value.
extern bool SwapBlackWhite;
// 1 "Red" .. 7 "WHITE", 8 "swap B/W".
extern int32_t FontColourChoice;
// 0 "enabled", 1 "bright #1", 2 "bright #2".
extern int32_t DimChoice;
