#include "serial/log.h"

#include "base/files.h"
#include "serial/reports.h"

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
bool OpenLogFile(int flags, const char* mode)
{
    CloseLogFile();
    LogFile = OpenRegularStream(LogFileName, O_WRONLY | O_CREAT | flags, mode);
    LogActive = LogFile != nullptr;
    return LogActive;
}
}

void StartLog(const std::string& path)
{
    LogFileName = path;
    if (!OpenLogFile(O_TRUNC, "wb"))
        PostReport(ReportLogCreateFailed);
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
    if (!OpenLogFile(O_APPEND, "ab"))
        PostReport(ReportLogAppendFailed);
}

void LogChar(uint8_t ch)
{
    if (!LogActive || !Logged(ch))
        return;
    bool ok = std::fputc(ch, LogFile) != EOF;
    // Every completed line reaches the file.
    if (ok && ch == 0x0D)
        ok = std::fflush(LogFile) == 0;
    if (!ok)
        StopLog();
}
