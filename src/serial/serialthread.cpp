#include "serial/serialthread.h"

std::atomic<uint64_t> LastRxTime{0};
std::atomic<uint64_t> LastTxTime{0};
std::atomic<uint64_t> SerialHeartbeat{0};
std::atomic<bool> SerialInRead{false};
std::atomic<bool> SerialInWrite{false};
std::atomic<int> SerialPhase{0};
