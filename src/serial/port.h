#pragma once
// Opening and closing the one serial port, and the link state every part of
// the program consults.
#include <atomic>
#include <cstdint>
#include <string>

// 0 = no link, 2 = serial link open. No other value is ever stored.
extern std::atomic<int> LinkState;
// Descriptor of the open device, -1 when none. Closed exactly once, by
// whoever takes it out with an exchange against -1.
extern std::atomic<int> PortFd;
extern std::string PortName;
extern int PortBaud;
extern std::string LastPortName;
extern int LastPortBaud;
// Monotonic time of the last successful open.
extern uint64_t ConnectTime;

void OpenPort(const std::string& path, int baud, int dataBits, int parity, int stopBits);
void ClosePort();
