#pragma once
// The serial link as one object: the open port's descriptor and names, the
// receive and transmit rings, and what the serial I/O thread and the
// user-interface thread share. Its default member initialisers are the state
// at start (no port, empty rings, no call in progress); ResetLink() puts the
// link back there while no serial thread runs.
//
// Who writes what: each ring index has one writing thread (data stored
// before the index that publishes it, release store, acquire load); only the
// user-interface thread takes the descriptor out of PortFd (an exchange with
// -1) and closes it, or hands the close to the serial thread when that is
// inside a call on it (FdInUse); a failed read or write is recorded under
// FailureLock and dealt with by the user-interface thread.
#include "serial/phase.h"
#include "serial/reports.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class QThread;

constexpr int32_t RxRingSize = 262144;
constexpr int32_t TxRingSize = 16384;
// The most the serial thread reads or writes in one call.
constexpr int SerialChunkSize = 250;

// A read or write that failed on the open port. The serial thread only
// records it (and does no more I/O until it is dealt with); the
// user-interface thread closes the link and reports it (ServeLinkFailure).
struct TSerialFailure {
    int fd = -1;
    bool write = false; // the failed call: a write, else a read
    int error = 0;      // errno of the failed call
};

// The two values LinkState ever holds.
enum TLinkState : int {
    LinkNone = 0,
    LinkOpen = 1,
};

struct TSerialLink {
    // ---- the rings (serial/rings.h)
    uint8_t RxRing[RxRingSize] = {};
    uint8_t TxRing[TxRingSize] = {};
    std::atomic<int32_t> RxWrite{0}; // stored by the serial thread
    std::atomic<int32_t> RxRead{0};  // stored by the user-interface thread
    std::atomic<int32_t> TxWrite{0}; // stored by the user-interface thread
    std::atomic<int32_t> TxRead{0};  // stored by the serial thread
    // While set the serial thread does no port I/O and touches neither ring.
    std::atomic<bool> SerialPause{false};
    // Set to 3 by the user-interface thread; the serial thread counts it down
    // at the end of every pass and every paused turn.
    std::atomic<uint8_t> SerialAckCountdown{0};
    // Where the serial thread is to move TxRead when it next can: the TxWrite
    // of a reset it did not answer in time; -1 when there is nothing to drop.
    std::atomic<int32_t> TxDropTo{-1};

    // ---- the port (serial/port.h)
    // LinkNone or LinkOpen; no other value is ever stored.
    std::atomic<int> LinkState{LinkNone};
    // Descriptor of the open device, -1 when none.
    std::atomic<int> PortFd{-1};
    // The open port's name; written under PortNameLock, which the serial
    // thread's failure report reads it under.
    std::string PortName;
    std::mutex PortNameLock;
    int PortBaud = 0;
    std::string LastPortName;
    int LastPortBaud = 0;
    // Monotonic time of the last successful open.
    uint64_t ConnectTime = 0;

    // ---- shared with the serial I/O thread (serial/serialthread.h)
    std::atomic<uint64_t> LastRxTime{0};
    std::atomic<uint64_t> LastTxTime{0};
    std::atomic<uint64_t> SerialHeartbeat{0};
    std::atomic<bool> SerialInRead{false};
    std::atomic<bool> SerialInWrite{false};
    std::atomic<int> SerialPhase{PhaseNone};
    // Carriage returns a fast paste has sent and not yet seen answered by a
    // line feed: the paste engine counts them up, the serial thread down.
    std::atomic<int32_t> PasteLinesPending{0};
    // The descriptor the serial thread is inside a call on, or -1; with
    // CloseAfterUse added when the close was left to it.
    std::atomic<int> FdInUse{-1};
    // A recorded failure, and the lock that makes recording it and handing a
    // close over exclusive of each other.
    std::mutex FailureLock;
    TSerialFailure Failure;
    std::atomic<bool> FailurePending{false};
    // Waking the user-interface thread while its tick sleeps long: an eventfd
    // it watches (-1 until opened; it lives as long as the process), and
    // whether it asked to be woken. The serial thread clears the request and
    // writes the eventfd once received bytes or a failure wait for it.
    std::atomic<int> ReaderWakeFd{-1};
    std::atomic<bool> ReaderAsleep{false};
    // The thread and the request that stops it.
    QThread* SerialThread = nullptr;
    std::atomic<bool> SerialStopRequest{false};
    // The deferred reports, posted from both threads.
    TReportMailbox Reports;
    // The serial thread's buffers for one read and one write.
    uint8_t ReadBuffer[SerialChunkSize] = {};
    uint8_t WriteBuffer[SerialChunkSize] = {};
};

// The program's serial link.
extern TSerialLink Link;
