#pragma once
// The graphics command interpreter: DLE keyword parameters CR.
#include "app/pstring.h"

#include <cstdint>

extern bool GfxActive;
extern PString GfxBuffer;
extern bool SwallowLineFeed;

ByteSpan FeedGraphicsByte(uint8_t ch);
