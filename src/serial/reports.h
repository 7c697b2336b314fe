#pragma once
// The one-slot mailbox of deferred reports, shown by the report timer as
// "Kestrix - Error" boxes. Each kind of report is a type of its own carrying
// what its box names.
#include "serial/phase.h"

#include <mutex>
#include <string>
#include <variant>

// A call on the serial port that failed, with the errno of that call (0: no
// cause recorded; the box then has no reason line).
enum class TPortStep { Open, Flush, Configure, Read, Write, ModemLine, Break };
struct TPortFailure {
    TPortStep step = TPortStep::Open;
    std::string port;
    int error = 0;
    bool operator==(const TPortFailure&) const = default;
};
// The port's driver set the speed `actual` when asked for `wanted`.
struct TSpeedRefused {
    std::string port;
    int wanted = 0;
    int actual = 0;
    bool operator==(const TSpeedRefused&) const = default;
};
// A step of the log file that failed, with the errno of that step.
enum class TLogStep { Append, Create, Write };
struct TLogFailure {
    TLogStep step = TLogStep::Create;
    std::string file; // empty: no name chosen yet
    int error = 0;
    bool operator==(const TLogFailure&) const = default;
};
struct TFontTooSmall {
    bool operator==(const TFontTooSmall&) const = default;
};
// The window the font needs and the work area there is, in pixels.
struct TFontTooLarge {
    int neededWidth = 0;
    int neededHeight = 0;
    int availableWidth = 0;
    int availableHeight = 0;
    bool operator==(const TFontTooLarge&) const = default;
};
// CONNECT found the serial thread stalled inside a call.
struct TLinkBusy {
    TSerialPhase phase = PhaseNone;
    bool inRead = false;
    bool inWrite = false;
    bool operator==(const TLinkBusy&) const = default;
};
struct TControlStringError {
    bool operator==(const TControlStringError&) const = default;
};

// std::monostate: nothing pending.
using TReport = std::variant<std::monostate, TPortFailure, TSpeedRefused, TLogFailure, TFontTooSmall, TFontTooLarge,
                             TLinkBusy, TControlStringError>;

// The mailbox: posts from any thread, the last post wins; the lock is held
// only while a report is stored or copied, never while a box is shown.
class TReportMailbox {
public:
    void Post(TReport report);
    // A copy, leaving the mailbox as it is.
    TReport Peek() const;
    // Copies the report and empties the mailbox in one step.
    TReport Take();

private:
    mutable std::mutex lock_;
    TReport pending_;
};

// The serial link's mailbox (Link.Reports).
void PostReport(TReport report);
TReport PeekReport();
TReport TakeReport();

// The text of the box for a report; empty for no report.
std::string ReportText(const TReport& report);
// The text of the box shown when the open port's device path has vanished.
std::string DeviceVanishedText(const std::string& path);
// Whether path names an existing file that is not a folder (links followed).
bool DevicePresent(const std::string& path);
// The name of a port call in the busy report ("Read Data"; "other" for none).
std::string PhaseName(TSerialPhase phase);

// The report timer's work, every 300 ms: closes the link when the open port's
// device path has vanished and says so, then shows the pending report. Both
// boxes go through ShowWarningMessage.
void ReportTimerTick();
