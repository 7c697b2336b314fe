#include "serial/log.h"

#include "base/files.h"
#include "serial/reports.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

bool Logged(uint8_t ch)
{
    return ch == 0x09 || ch == 0x0A || ch == 0x0D || (ch >= 0x20 && ch <= 0x7E);
}

void CloseLogFile(TLog& log)
{
    if (log.File) {
        std::fflush(log.File);
        std::fclose(log.File);
        log.File = nullptr;
    }
}

// A log name that leads to anything but a regular file (a FIFO would block
// the program until something reads it) cannot be logged to.
// A failure is reported with its cause, the errno of the open.
void OpenLogFile(TLog& log, int flags, const char* mode, TLogStep step)
{
    CloseLogFile(log);
    log.File = OpenRegularStream(log.FileName, O_WRONLY | O_CREAT | flags, mode);
    const int error = errno;
    log.Active = log.File != nullptr;
    if (!log.Active)
        PostReport(TLogFailure{step, log.FileName, error});
}
}

TLog::~TLog()
{
    StopLog(*this);
}

void StartLog(TLog& log, const std::string& path)
{
    log.FileName = path;
    OpenLogFile(log, O_TRUNC, "wb", TLogStep::Create);
}

void StopLog(TLog& log)
{
    log.Active = false;
    CloseLogFile(log);
}

void LogToggle(TLog& log)
{
    if (log.Active) {
        StopLog(log);
        return;
    }
    if (log.FileName.empty())
        return;
    OpenLogFile(log, O_APPEND, "ab", TLogStep::Append);
}

void LogChar(TLog& log, uint8_t ch)
{
    if (!log.Active || !Logged(ch))
        return;
    bool ok = std::fputc(ch, log.File) != EOF;
    // Every completed line reaches the file.
    if (ok && ch == 0x0D)
        ok = std::fflush(log.File) == 0;
    if (!ok) {
        // Logging stops, and the user learns why the file ends here.
        const int error = errno;
        StopLog(log);
        PostReport(TLogFailure{TLogStep::Write, log.FileName, error});
    }
}
