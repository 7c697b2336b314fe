#include "serial/log.h"

#include "base/files.h"
#include "serial/reports.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

TLog Log;

namespace {

bool Logged(uint8_t ch)
{
    return ch == 0x09 || ch == 0x0A || ch == 0x0D || (ch >= 0x20 && ch <= 0x7E);
}

void CloseLogFile()
{
    if (Log.File) {
        std::fflush(Log.File);
        std::fclose(Log.File);
        Log.File = nullptr;
    }
}

// A log name that leads to anything but a regular file (a FIFO would block
// the program until something reads it) cannot be logged to.
// A failure is reported with its cause, the errno of the open.
void OpenLogFile(int flags, const char* mode, TLogStep step)
{
    CloseLogFile();
    Log.File = OpenRegularStream(Log.FileName, O_WRONLY | O_CREAT | flags, mode);
    const int error = errno;
    Log.Active = Log.File != nullptr;
    if (!Log.Active)
        PostReport(TLogFailure{step, Log.FileName, error});
}
}

void StartLog(const std::string& path)
{
    Log.FileName = path;
    OpenLogFile(O_TRUNC, "wb", TLogStep::Create);
}

void StopLog()
{
    Log.Active = false;
    CloseLogFile();
}

void LogToggle()
{
    if (Log.Active) {
        StopLog();
        return;
    }
    if (Log.FileName.empty())
        return;
    OpenLogFile(O_APPEND, "ab", TLogStep::Append);
}

void LogChar(uint8_t ch)
{
    if (!Log.Active || !Logged(ch))
        return;
    bool ok = std::fputc(ch, Log.File) != EOF;
    // Every completed line reaches the file.
    if (ok && ch == 0x0D)
        ok = std::fflush(Log.File) == 0;
    if (!ok) {
        // Logging stops, and the user learns why the file ends here.
        const int error = errno;
        StopLog();
        PostReport(TLogFailure{TLogStep::Write, Log.FileName, error});
    }
}
