#pragma once
// The one-slot mailbox of deferred reports, shown by the report timer as
// "Kestrix - Error" boxes.
#include <cstdint>
#include <string>

enum ReportCodes : int {
    ReportOpenFailed = 1,
    ReportFlushFailed = 2,
    ReportConfigureFailed = 3,
    ReportReadFailed = 4,
    ReportWriteFailed = 5,
    ReportLogAppendFailed = 6,
    ReportLogCreateFailed = 7,
    ReportFontTooSmall = 8,
    ReportFontTooLarge = 9,
    ReportLinkBusy = 10,
    ReportControlStringError = 11,
};

// Posts a report from any thread; the last post wins.
void PostReport(int code, const std::string& port = std::string(), int32_t d0 = 0, int32_t d1 = 0,
                int32_t d2 = 0, int32_t d3 = 0);

// A failure of the port (codes 1 to 5) with its cause, the errno of the call
// that failed; 0 when the cause is not known. The box then names the cause
// on a line of its own.
void PostPortFailure(int code, const std::string& port, int error);
// The port's driver set the speed `actual` when asked for `wanted` (a
// configure failure; the box names the speed).
void PostSpeedRefused(const std::string& port, int wanted, int actual);

// One report as the mailbox holds it. For codes 1 to 5 data[0] is the errno
// of the failed call (0: none recorded); for a refused speed data[0] is 0,
// data[1] the speed asked for and data[2] the one the driver set.
struct TReport {
    int code = 0;
    std::string port;
    int32_t data[4] = {0, 0, 0, 0};
};

// A copy of the mailbox, leaving it as it is.
TReport PeekReport();
// Copies the mailbox and empties it, in one step under the mailbox's lock.
TReport TakeReport();

// The text of the box for a report (codes 1 to 11, and any other code).
std::string ReportText(const TReport& report);
// The text of the box shown when the open port's device path has vanished.
std::string DeviceVanishedText(const std::string& path);
// Whether path names an existing file that is not a folder (links followed).
bool DevicePresent(const std::string& path);

// The report timer's work, every 300 ms: closes the link when the open port's
// device path has vanished and says so, then shows the pending report. Both
// boxes go through ShowWarningMessage.
void ReportTimerTick();
