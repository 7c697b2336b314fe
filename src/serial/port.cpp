#include "serial/port.h"

std::atomic<int> LinkState{0};
std::atomic<int> PortFd{-1};
std::string PortName;
int PortBaud = 0;
std::string LastPortName;
int LastPortBaud = 0;
uint64_t ConnectTime = 0;
