/*
 * The single program-wide flags object and its two helpers.
 */
#include "base/flags.h"

TProgramFlags Flags;

void ResetProgramFlags()
{
    Flags.DiagnosticsMode = 0;
    Flags.DialogOpen = false;
    Flags.BellPending = 0;
}

void QueueBell()
{
    uint8_t n = Flags.BellPending.load();
    // A failed exchange reloads n, so the cap of 16 holds against racing callers.
    while (n < 16 && !Flags.BellPending.compare_exchange_weak(n, uint8_t(n + 1))) {
    }
}
