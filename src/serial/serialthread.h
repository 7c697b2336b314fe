#pragma once
// The serial I/O thread: the only code that reads or writes the open port.
// What it shares with the user-interface thread lives in the serial link's
// object (serial/link.h).
#include "serial/link.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>

// A serial thread that has not finished a pass for longer than this is
// stalled: CONNECT refuses, the status strip shows it.
constexpr int64_t SerialStallMs = 300;
bool SerialStalled();


// The descriptor of the open port is taken out of Link.PortFd and closed only on
// the user-interface thread. When the serial thread is inside a read or write
// on it at that moment, the close is handed to the thread, which closes it as
// soon as the call returns, so the number is never reused under it. True when
// the thread took the close over; false when the caller must close fd itself.
bool HandCloseToSerialThread(int fd);

// Takes the recorded failure, if any.
bool TakeSerialFailure(TSerialFailure& failure);
// Forgets a recorded failure of fd: its link is being closed anyway.
void ForgetSerialFailure(int fd);

// The thread's trail (phase, in-read and in-write flags, a recorded failure,
// a reader's request to be woken) as at start. Only while the thread does not run.
void ResetSerialThreadState();

// The user-interface thread's wake-up (Link.ReaderWakeFd), opened on first
// use; -1 when no eventfd could be had (the tick then never sleeps long).
int OpenReaderWake();
// The user-interface thread is about to sleep long: the next received bytes
// or failure wake it.
void ReaderSleeps();
// Empties the eventfd after a wake (user-interface thread).
void TakeReaderWake();
// Wakes the user-interface thread if it asked to be woken (serial thread).
void WakeReader();

// Starts the thread (4 MiB stack). Called once by the main window's creation.
void StartSerialThread();
// Asks the thread to end after its current pass and waits for it (at exit).
void StopSerialThread();

// One pass of the thread body: wait while paused, read what has arrived into
// Link.RxRing, write what is queued in Link.TxRing, sleep out the rest of about 20 ms,
// count down Link.SerialAckCountdown and refresh Link.SerialHeartbeat. The thread runs
// it in a loop; tests drive it directly.
void SerialPass();

// The read and write calls of the pass. Tests replace them to inject faults;
// they default to read(2) and write(2).
using SerialIoCall = ssize_t (*)(int fd, void* buf, size_t count);
extern SerialIoCall SerialReadCall;
extern SerialIoCall SerialWriteCall;

// The console lines of one received chunk (diagnostics mode 1) for the given
// local time: a header line, the bytes with control characters named, and
// an empty line.
std::string RxChunkText(const uint8_t* chunk, int length, const std::tm& local, int millis);
// Prints one received chunk on standard output with the current local time.
void DumpRxChunk(const uint8_t* chunk, int length);
