#include "interp/escape.h"

bool EscActive = false;
PString EscBuffer;
TSavedCursor SavedCursor;
int32_t MouseMode = 0;
