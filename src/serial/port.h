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

// The speed actually used for a requested one: any speed outside the table
// (every value below 50 included) becomes 38400.
int SupportedBaud(int baud);
// The line-speed constant (B50 .. B460800) of a supported speed.
unsigned SpeedConstant(int baud);
// The c_cflag word for the line settings: speed constant | CREAD | CLOCAL |
// character size | parity | stop bits, and nothing else.
unsigned LineControlFlags(int baud, int dataBits, int parity, int stopBits);

// The open port's name, read under a small lock: the serial thread names the
// port in its failure report while the user-interface thread may be closing it.
std::string PortNameForReport();
