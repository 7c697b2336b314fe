#pragma once
// The bell: tones queued by BEL and played by the bell thread through ALSA.
#include <atomic>
#include <cstdint>

// Tones still to play, at most 16.
extern std::atomic<uint8_t> BellPending;
// Loudness 0..100.
extern std::atomic<uint8_t> BellVolume;

// Adds one tone to the queue unless 16 are queued (a BEL byte).
void QueueBell();
