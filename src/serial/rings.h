#pragma once
// The two single-producer single-consumer rings between the serial thread and
// the user-interface thread. No lock: each index has one writing thread; data
// is stored before the index that publishes it (release store, acquire load).
// The rings live in the serial link's object (serial/link.h).
#include "serial/link.h"

#include <string_view>

#include <cstdint>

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
// Producer side of Link.RxRing (serial thread): false when the ring was full and
// the byte was dropped.
bool RxPush(uint8_t b);
// Drops every received byte not yet taken.
void RxDiscard();
// Empties both rings with the serial thread held idle. When the thread does
// not answer in time (stuck in a slow write), the bytes queued for sending are
// left for it to drop once its call returns: moving Link.TxWrite back under a
// write in progress would leave Link.TxRead past it.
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
