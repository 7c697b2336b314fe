#pragma once
// Display options, clearing and reset.
#include <atomic>

// 0 off, 1 received chunks on standard output, 2 traces of escape sequences
// and graphics commands. Not saved; 0 at every start.
extern std::atomic<int> DiagnosticsMode;
