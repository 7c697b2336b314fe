#pragma once
// Opening and closing the one serial port, and the link state every part of
// the program consults.
// The port's state lives in the serial link's object (serial/link.h): the
// descriptor, which only the user-interface thread takes out (with an
// exchange against -1) and closes, so its own requests on the port never
// meet a closed or reused descriptor; the open and the remembered port.
#include "serial/link.h"

#include <cstdint>
#include <string>
#include <vector>

// The one test every reader makes: is the serial link open?
inline bool LinkIsOpen()
{
    return Link.LinkState.load() == LinkOpen;
}

// True when the port opened and the link is up; a failure is posted as a
// deferred report with its cause and leaves no link.
bool OpenPort(const std::string& path, int baud, int dataBits, int parity, int stopBits);
void ClosePort();
// A read or write of the serial thread failed: closes the link (the port's
// name and speed stay for the report and the caption) and posts the report
// with its cause. Called by the main tick; nothing when no failure waits.
void ServeLinkFailure();
// No link, no port open and none remembered: the start state, for the
// headless uses of the core (the window starts this way and then reads the
// remembered port from the settings).
void ResetPort();

// The speed the connect dialog starts with, and the one that replaces a
// speed outside the table.
constexpr int DefaultBaud = 38400;
// The speed actually used for a requested one: any speed outside the table
// (every value below 50 included) becomes 38400.
int SupportedBaud(int baud);
// Every speed of the table, ascending: what the connect dialog offers.
std::vector<int> SupportedSpeeds();
// The line-speed constant of a supported speed: B50 .. B4000000, or the
// custom-speed constant (BOTHER) for 74880 and 250000, which have none and
// go to the driver in bits per second.
unsigned SpeedConstant(int baud);
// Whether a driver kept a speed: the one it set is within 2 % of the one
// asked for (beyond that the two ends of the line garble each other's bytes).
bool SpeedWithinTolerance(int wanted, int actual);
// Reads back the speed the driver set, in bits per second (0, or -1 with
// errno). Defaults to ReadLineSpeed; tests replace it to play a driver that
// rounds.
using LineSpeedQuery = int (*)(int fd, int& baud);
extern LineSpeedQuery ReadLineSpeedCall;
// The c_cflag word for the line settings: speed constant | CREAD | CLOCAL |
// character size | parity | stop bits, and nothing else.
unsigned LineControlFlags(int baud, int dataBits, int parity, int stopBits);

// Requests on the open port from the user-interface thread; each does
// nothing (or fails) while no link is open.
//
// The modem-status bits (TIOCMGET); false when the query failed.
bool QueryModemLines(int& bits);
// Raises or drops DTR or RTS (TIOCM_DTR / TIOCM_RTS); a failure is
// reported with its cause.
void SetModemLine(int mask, bool raise);
// Sends a break (TCSBRK with argument 0); a failure is reported with its cause.
void SendBreak();
// The terminal name of the open device; empty when there is none.
std::string PortTtyName();

// The open port's name, read under a small lock: the serial thread names the
// port in its failure report while the user-interface thread may be closing it.
std::string PortNameForReport();
