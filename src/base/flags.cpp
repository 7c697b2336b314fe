#include "base/flags.h"

std::atomic<int> DiagnosticsMode{0};
bool DialogOpen = false;
std::atomic<uint8_t> BellPending{0};

void ResetProgramFlags()
{
    DiagnosticsMode = 0;
    DialogOpen = false;
    BellPending = 0;
}

void QueueBell()
{
    uint8_t n = BellPending.load();
    while (n < 16 && !BellPending.compare_exchange_weak(n, uint8_t(n + 1))) {
    }
}
