#pragma once
// The serial I/O thread: the only code that reads or writes the open port.
#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> LastRxTime;
extern std::atomic<uint64_t> LastTxTime;
extern std::atomic<uint64_t> SerialHeartbeat;
extern std::atomic<bool> SerialInRead;
extern std::atomic<bool> SerialInWrite;
// Which port system call is in progress: 0 none, 1 close, 2 open, 3 exclusive
// mode, 4 flush, 5 set attributes, 6 read, 7 write.
extern std::atomic<int> SerialPhase;

// Starts the thread (4 MiB stack). Called once by the main window's creation.
void StartSerialThread();
// Asks the thread to end after its current pass and waits for it (at exit).
void StopSerialThread();
