#include "input/paste.h"

std::string PasteBuffer;
int32_t PasteSize = 0;
int32_t PastePos = 0;
uint64_t PasteStartTime = 0;
uint64_t PasteLastTime = 0;
uint8_t PasteCrWait = 0;
uint8_t PasteLastChar = 0;
std::atomic<int32_t> PasteLinesPending{0};
uint64_t LastEscTime = 0;
