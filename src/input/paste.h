#pragma once
// The paste engine.
#include <atomic>
#include <cstdint>
#include <string>

extern std::string PasteBuffer;
extern int32_t PasteSize;
// 1-based index of the next byte to send; 0 = no paste in progress.
extern int32_t PastePos;
extern uint64_t PasteStartTime;
extern uint64_t PasteLastTime;
extern uint8_t PasteCrWait;
extern uint8_t PasteLastChar;
// Carriage returns sent in fast mode not yet answered with a line feed; the
// serial thread decrements it for each received line feed while positive.
extern std::atomic<int32_t> PasteLinesPending;
// Time of the last accepted escape sequence (also set when a port opens, at
// the first activation and when a paste starts).
extern uint64_t LastEscTime;
