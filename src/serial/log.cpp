#include "serial/log.h"

#include "base/files.h"
#include "serial/reports.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

bool LogActive = false;
std::string LogFileName;

namespace {
FILE* LogFile = nullptr;

bool Logged(uint8_t ch)
{
    return ch == 0x09 || ch == 0x0A || ch == 0x0D || (ch >= 0x20 && ch <= 0x7E);
}

void CloseLogFile()
{
    if (LogFile) {
        std::fflush(LogFile);
        std::fclose(LogFile);
        LogFile = nullptr;
    }
}

// A log name that leads to anything but a regular file (a FIFO would block
// the program until something reads it) cannot be logged to.
// A failure is reported with its cause, the errno of the open.
void OpenLogFile(int flags, const char* mode, TLogStep step)
{
    CloseLogFile();
    LogFile = OpenRegularStream(LogFileName, O_WRONLY | O_CREAT | flags, mode);
    const int error = errno;
    LogActive = LogFile != nullptr;
    if (!LogActive)
        PostReport(TLogFailure{step, LogFileName, error});
}
}

void StartLog(const std::string& path)
{
    LogFileName = path;
    OpenLogFile(O_TRUNC, "wb", TLogStep::Create);
}

void StopLog()
{
    LogActive = false;
    CloseLogFile();
}

void LogToggle()
{
    if (LogActive) {
        StopLog();
        return;
    }
    if (LogFileName.empty())
        return;
    OpenLogFile(O_APPEND, "ab", TLogStep::Append);
}

void LogChar(uint8_t ch)
{
    if (!LogActive || !Logged(ch))
        return;
    bool ok = std::fputc(ch, LogFile) != EOF;
    // Every completed line reaches the file.
    if (ok && ch == 0x0D)
        ok = std::fflush(LogFile) == 0;
    if (!ok) {
        // Logging stops, and the user learns why the file ends here.
        const int error = errno;
        StopLog();
        PostReport(TLogFailure{TLogStep::Write, LogFileName, error});
    }
}
