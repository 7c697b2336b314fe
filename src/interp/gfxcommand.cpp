#include "interp/gfxcommand.h"

bool GfxActive = false;
PString GfxBuffer;
bool SwallowLineFeed = false;
