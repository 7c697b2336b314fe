#pragma once
// Program-wide flags: written in one layer of the program and read in
// others, so they belong to none of them.
#include <atomic>
#include <cstdint>

struct TProgramFlags {
    // 0 off, 1 received chunks on standard output, 2 traces of escape
    // sequences and graphics commands. Set only by the diagnostics menu; not
    // saved, 0 at every start.
    std::atomic<int> DiagnosticsMode{0};
    // A modal dialog of ours is open: the keyboard-off picture shows although
    // the application has the focus.
    bool DialogOpen = false;
    // Tones still to play, at most 16: BEL queues them, the bell thread plays
    // them, the volume keys replace them with a test tone.
    std::atomic<uint8_t> BellPending{0};
};
extern TProgramFlags Flags;

// Sets Flags.DialogOpen for the life of a modal dialog, however it ends.
struct DialogOpenScope {
    DialogOpenScope() { Flags.DialogOpen = true; }
    ~DialogOpenScope() { Flags.DialogOpen = false; }
    DialogOpenScope(const DialogOpenScope&) = delete;
    DialogOpenScope& operator=(const DialogOpenScope&) = delete;
};
// Adds one tone to the queue unless 16 are queued (a BEL byte).
void QueueBell();

// The flags as at start: diagnostics off, no dialog, no tone queued.
void ResetProgramFlags();
