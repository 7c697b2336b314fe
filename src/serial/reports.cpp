/*
 * Builds the text of each kind of deferred report, keeps the one-slot mailbox that both threads
 * post to, and runs the report timer's tick. The Text overloads are picked by std::visit on the
 * report's alternative, and std::monostate gives empty text. Each tick first serves a recorded
 * serial failure, then closes a link whose device path is gone, then takes and shows the pending
 * report. Because only the last post stays in the mailbox, at most one box per tick comes from it.
 */
#include "serial/reports.h"

#include "base/messages.h"
#include "base/reason.h"
#include "serial/port.h"

#include <utility>
#include <sys/stat.h>

namespace {
// The six blanks that frame every line of a box, and its line break.
std::string S6()
{
    return "      ";
}
std::string CR()
{
    return "\r";
}

std::string Line(const std::string& text)
{
    return MessageLine(text) + CR();
}

// The line naming the cause; nothing when none was recorded.
std::string ReasonLine(int error, ReasonSubject subject)
{
    return error != 0 ? Line(ErrnoReason(error, subject)) : std::string();
}

// The cause follows the port's path directly: what failed, where, why. For
// a read or write failure the closing note comes after it, apart, as what
// the program did about it.
std::string CommsError(const std::string& what, const std::string& port, const std::string& reason)
{
    // Builds a blank line, the title, a blank line, then the failed step, the port and the reason.
    // The reason arrives already formatted, so it may be empty.
    return CR() + Line("Communications Error") + CR() + Line(what) + Line(port) + reason;
}

std::string ClosedNote()
{
    return CR() + Line("Connection has been Closed");
}

const char* PortStepText(TPortStep step)
{
    switch (step) {
    case TPortStep::Open: return "Failed to open serial port:";
    case TPortStep::Flush: return "Failed to flush serial port:";
    case TPortStep::Configure: return "Failed to configure serial port:";
    case TPortStep::Read: return "Error reading data from serial port:";
    case TPortStep::Write: return "Error writing data to serial port:";
    case TPortStep::ModemLine: return "Failed to set the modem lines of serial port:";
    case TPortStep::Break: return "Failed to send a break on serial port:";
    }
    return "";
}

std::string Text(const TPortFailure& r)
{
    const std::string text = CommsError(PortStepText(r.step), r.port, ReasonLine(r.error, ReasonSubject::Port));
    // Only failed reads and writes get the closing note, because ServeLinkFailure posts those
    // after closing the open link. A failed modem-line or break request leaves the link open.
    const bool closed = r.step == TPortStep::Read || r.step == TPortStep::Write;
    return closed ? text + ClosedNote() : text;
}

std::string Text(const TSpeedRefused& r)
{
    // Reuses the Configure heading, with a speed comparison in place of an errno reason. For
    // example, wanted 250000 and actual 38400 gives "The port cannot run at 250000 baud (its
    // driver set 38400)".
    return CommsError(PortStepText(TPortStep::Configure), r.port,
                      Line("The port cannot run at " + std::to_string(r.wanted) + " baud (its driver set " +
                           std::to_string(r.actual) + ")"));
}

const char* LogStepText(TLogStep step)
{
    switch (step) {
    case TLogStep::Append: return "Failed to Append to existing Log File:";
    case TLogStep::Create: return "Could not create new Log File:";
    case TLogStep::Write: return "Failed to write to Log File:";
    }
    return "";
}

std::string Text(const TLogFailure& r)
{
    // StartLog accepts any path, including an empty one, so the box substitutes a placeholder
    // rather than printing an empty line.
    const std::string file = r.file.empty() ? std::string("(filename not specified)") : r.file;
    return CR() + Line(LogStepText(r.step)) + Line(file) + ReasonLine(r.error, ReasonSubject::File);
}

std::string Text(const TFontTooSmall&)
{
    return CR() + MessageLine("Selected font size is too small") + CR();
}

std::string Text(const TFontTooLarge& r)
{
    return CR() + Line("Selected font size is too large") + CR() +
           Line("need: " + std::to_string(r.neededWidth) + " x " + std::to_string(r.neededHeight) + " pixels") +
           Line("have: " + std::to_string(r.availableWidth) + " x " + std::to_string(r.availableHeight) + " pixels");
}

std::string BusySide(bool inRead, bool inWrite)
{
    // When both flags or neither are set, the stalled side cannot be told, so no side is named.
    if (inRead == inWrite)
        return "";
    return inRead ? "(Serial Receive) " : "(Serial Transmit) ";
}

std::string Text(const TLinkBusy& r)
{
    return CR() + S6() + "Communications System " + BusySide(r.inRead, r.inWrite) + "is Busy" + S6() + CR() + CR() +
           Line("Waiting on function:  " + PhaseName(r.phase)) + Line("Please wait 30 seconds, then try again");
}

std::string Text(const TControlStringError&)
{
    return CR() + Line("Missing Decimal Digit(s) following  \"/\"  Character") + CR() +
           Line("Enter  //  if a single  /  character is required,") +
           Line("otherwise there must be at least ONE decimal") +
           Line("digit after each  /  character.  Any digits beyond") + Line("the 3rd are treated as plain text.");
}

std::string Text(const std::monostate&)
{
    return "";
}
}

void TReportMailbox::Post(TReport report)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A report that has not yet been shown is overwritten here.
    pending_ = std::move(report);
}

TReport TReportMailbox::Peek() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return pending_;
}

TReport TReportMailbox::Take()
{
    std::lock_guard<std::mutex> hold(lock_);
    // The copy and the reset to monostate happen under one lock, so a post cannot slip in between
    // them and be lost.
    return std::exchange(pending_, TReport{});
}

void PostReport(TReport report)
{
    Link.Reports.Post(std::move(report));
}

TReport PeekReport()
{
    return Link.Reports.Peek();
}

TReport TakeReport()
{
    return Link.Reports.Take();
}

std::string PhaseName(TSerialPhase phase)
{
    switch (phase) {
    case PhaseClose: return "Close Device";
    case PhaseOpen: return "Open Device";
    case PhaseExclusive: return "IO Control";
    case PhaseFlush: return "Flush Tx Data";
    case PhaseAttributes: return "Set Attributes";
    case PhaseRead: return "Read Data";
    case PhaseWrite: return "Write Data";
    case PhaseNone: break;
    }
    // PhaseNone, and any value outside the enum, falls through to "other".
    return "other";
}

std::string ReportText(const TReport& report)
{
    // Every alternative of TReport needs a Text overload, or this lambda does not compile.
    return std::visit([](const auto& r) { return Text(r); }, report);
}

std::string DeviceVanishedText(const std::string& path)
{
    return CR() + Line("Serial device symlink missing:") + Line(path) + CR() +
           Line("If you are using a USB to serial bridge,") + Line("please check that the USB cable has not") +
           Line("been unplugged.");
}

bool DevicePresent(const std::string& path)
{
    struct stat st {};
    // stat follows symlinks, so a link whose target has vanished counts as absent.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void ReportTimerTick()
{
    // Serving the failure first means a failed read or write closes the link and posts its report
    // before this tick empties the mailbox.
    ServeLinkFailure();
    if (LinkIsOpen() && !DevicePresent(Link.PortName)) {
        // The path is copied before ClosePort, which empties PortName.
        const std::string path = Link.PortName;
        ClosePort();
        ShowWarningMessage(DeviceVanishedText(path));
    }
    const TReport pending = TakeReport();
    if (!std::holds_alternative<std::monostate>(pending))
        ShowWarningMessage(ReportText(pending));
}
