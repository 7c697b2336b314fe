#pragma once
// The two single-producer single-consumer rings between the serial thread and
// the user-interface thread. No lock: each index has one writing thread; data
// is stored before the index that publishes it (release store, acquire load).
#include <string_view>

#include <atomic>
#include <cstdint>

constexpr int32_t RxRingSize = 262144;
constexpr int32_t TxRingSize = 16384;

extern uint8_t RxRing[RxRingSize];
extern uint8_t TxRing[TxRingSize];
extern std::atomic<int32_t> RxWrite; // stored by the serial thread
extern std::atomic<int32_t> RxRead;  // stored by the user-interface thread
extern std::atomic<int32_t> TxWrite; // stored by the user-interface thread
extern std::atomic<int32_t> TxRead;  // stored by the serial thread

// While set the serial thread does no port I/O and touches neither ring.
extern std::atomic<bool> SerialPause;
// Set to 3 by the user-interface thread; the serial thread counts it down at
// the end of every pass and every paused turn.
extern std::atomic<uint8_t> SerialAckCountdown;

// Bytes held in a ring with the given indexes.
int32_t RingHeld(int32_t write, int32_t read, int32_t size);
int32_t RxHeld();
int32_t TxHeld();

// Whether TxEnqueue may wait for the device to take what is queued: keys and
// pastes are paced by it; answers found while draining the receive ring must
// never hold up the screen, so they are dropped instead.
enum class TxWait { Paced, Never };

// Queues all of the bytes or nothing (at most 255). While the ring holds
// length + 16 bytes or more it waits (Paced: for about 220 ms at most) or
// gives up at once (Never); false when it gave up.
bool TxEnqueue(const uint8_t* data, int length, TxWait wait = TxWait::Paced);
bool TxEnqueue(std::string_view s, TxWait wait = TxWait::Paced);
// Producer side of RxRing (serial thread): false when the ring was full and
// the byte was dropped.
bool RxPush(uint8_t b);
// Drops every received byte not yet taken.
void RxDiscard();
// Empties both rings with the serial thread held idle. When the thread does
// not answer in time (stuck in a slow write), the bytes queued for sending are
// left for it to drop once its call returns: moving TxWrite back under a
// write in progress would leave TxRead past it.
void ResetRings();
// Serial thread: drops the bytes a reset asked to drop.
void ServeTxDrop();
// Empties both rings at once and forgets any pause or handshake; only while
// no serial thread runs (the core used headless).
void EmptyRingsUnattended();
// Waits until the serial thread has completed three more passes, or 300 ms;
// false when the time ran out (the thread is stuck in a call, or not running).
constexpr int64_t AwaitLimitMs = 300;
bool AwaitSerialPasses();
