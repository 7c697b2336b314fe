#include "options/display.h"

std::atomic<int> DiagnosticsMode{0};
