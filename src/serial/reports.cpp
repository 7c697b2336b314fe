#include "serial/reports.h"

#include "base/messages.h"
#include "serial/log.h"
#include "serial/port.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {
std::mutex MailboxLock;

const std::string S6 = "      ";
const std::string CR = "\r";

std::string Line(const std::string& text)
{
    return MessageLine(text) + CR;
}

// Why the port failed, in the user's terms: the usual causes by name, any
// other by the system's own message.
std::string ErrnoReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "Permission denied: add your user to the group dialout, then log in again";
    case EBUSY: return "The port is in use by another program";
    case ENOENT:
    case ENODEV:
    case ENXIO: return "The device does not exist (unplugged?)";
    default: return std::strerror(error);
    }
}

// The line naming the cause of a port failure; nothing when none was
// recorded.
std::string ReasonLine(const int32_t* d)
{
    if (d[0] != 0)
        return Line(ErrnoReason(d[0]));
    if (d[1] != 0)
        return Line("The port cannot run at " + std::to_string(d[1]) + " baud (its driver set " +
                    std::to_string(d[2]) + ")");
    return "";
}

// The cause follows the port's path directly: what failed, where, why. For
// a read or write failure the closing note comes after it, apart, as what
// the program did about it.
std::string CommsError(const std::string& what, const TReport& r)
{
    return CR + Line("Communications Error") + CR + Line(what) + Line(r.port) + ReasonLine(r.data);
}

std::string ClosedNote()
{
    return CR + Line("Connection has been Closed");
}

std::string LogFileShown()
{
    return LogFileName.empty() ? std::string("(filename not specified)") : LogFileName;
}

std::string PhaseName(int32_t phase)
{
    switch (phase) {
    case 1: return "Close Device";
    case 2: return "Open Device";
    case 3: return "IO Control";
    case 4: return "Flush Tx Data";
    case 5: return "Set Attributes";
    case 6: return "Read Data";
    case 7: return "Write Data";
    default: return "other";
    }
}

std::string BusySide(int32_t inRead, int32_t inWrite)
{
    if (inRead == inWrite)
        return "";
    if (inRead == 1)
        return "(Serial Receive) ";
    if (inWrite == 1)
        return "(Serial Transmit) ";
    return "";
}

std::string LinkBusyText(const int32_t* d)
{
    return CR + S6 + "Communications System " + BusySide(d[1], d[2]) + "is Busy" + S6 + CR + CR +
           Line("Waiting on function:  " + PhaseName(d[0])) + Line("Please wait 30 seconds, then try again");
}

std::string FontTooLargeText(const int32_t* d)
{
    return CR + Line("Selected font size is too large") + CR +
           Line("need: " + std::to_string(d[0]) + " x " + std::to_string(d[1]) + " pixels") +
           Line("have: " + std::to_string(d[2]) + " x " + std::to_string(d[3]) + " pixels");
}

std::string ControlStringText()
{
    return CR + Line("Missing Decimal Digit(s) following  \"/\"  Character") + CR +
           Line("Enter  //  if a single  /  character is required,") +
           Line("otherwise there must be at least ONE decimal") +
           Line("digit after each  /  character.  Any digits beyond") + Line("the 3rd are treated as plain text.");
}

std::string UnknownText(int code, const int32_t* d)
{
    return CR + Line("An unknown error (" + std::to_string(code) + ") has occured") +
           Line("data : " + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ", " + std::to_string(d[2]) + ", " +
                std::to_string(d[3]));
}
}

int ReportCode = 0;
std::string ReportPort;
int32_t ReportData[4] = {0, 0, 0, 0};

void PostReport(int code, const std::string& port, int32_t d0, int32_t d1, int32_t d2, int32_t d3)
{
    std::lock_guard<std::mutex> hold(MailboxLock);
    ReportPort = port;
    ReportData[0] = d0;
    ReportData[1] = d1;
    ReportData[2] = d2;
    ReportData[3] = d3;
    ReportCode = code;
}

void PostPortFailure(int code, const std::string& port, int error)
{
    PostReport(code, port, error);
}

void PostSpeedRefused(const std::string& port, int wanted, int actual)
{
    PostReport(ReportConfigureFailed, port, 0, wanted, actual);
}

TReport PeekReport()
{
    std::lock_guard<std::mutex> hold(MailboxLock);
    TReport r;
    r.code = ReportCode;
    r.port = ReportPort;
    for (int i = 0; i < 4; ++i)
        r.data[i] = ReportData[i];
    return r;
}

TReport TakeReport()
{
    std::lock_guard<std::mutex> hold(MailboxLock);
    TReport r;
    r.code = ReportCode;
    r.port = ReportPort;
    for (int i = 0; i < 4; ++i) {
        r.data[i] = ReportData[i];
        ReportData[i] = 0;
    }
    ReportCode = 0;
    ReportPort.clear();
    return r;
}

std::string ReportText(const TReport& r)
{
    switch (r.code) {
    case ReportOpenFailed: return CommsError("Failed to open serial port:", r);
    case ReportFlushFailed: return CommsError("Failed to flush serial port:", r);
    case ReportConfigureFailed: return CommsError("Failed to configure serial port:", r);
    case ReportReadFailed: return CommsError("Error reading data from serial port:", r) + ClosedNote();
    case ReportWriteFailed: return CommsError("Error writing data to serial port:", r) + ClosedNote();
    case ReportLogAppendFailed: return CR + Line("Failed to Append to existing Log File:") + Line(LogFileShown());
    case ReportLogCreateFailed: return CR + Line("Could not create new Log File:") + Line(LogFileShown());
    case ReportFontTooSmall: return CR + MessageLine("Selected font size is too small") + CR;
    case ReportFontTooLarge: return FontTooLargeText(r.data);
    case ReportLinkBusy: return LinkBusyText(r.data);
    case ReportControlStringError: return ControlStringText();
    default: return UnknownText(r.code, r.data);
    }
}

std::string DeviceVanishedText(const std::string& path)
{
    return CR + Line("Serial device symlink missing:") + Line(path) + CR +
           Line("If you are using a USB to serial bridge,") + Line("please check that the USB cable has not") +
           Line("been unplugged.");
}

bool DevicePresent(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void ReportTimerTick()
{
    ServeLinkFailure();
    if (LinkIsOpen() && !DevicePresent(PortName)) {
        const std::string path = PortName;
        ClosePort();
        ShowWarningMessage(DeviceVanishedText(path));
    }
    const TReport pending = TakeReport();
    if (pending.code != 0)
        ShowWarningMessage(ReportText(pending));
}
