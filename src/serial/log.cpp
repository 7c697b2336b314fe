#include "serial/log.h"

#include "serial/reports.h"

#include <cstdio>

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

bool OpenLogFile(const char* mode)
{
    CloseLogFile();
    LogFile = std::fopen(LogFileName.c_str(), mode);
    LogActive = LogFile != nullptr;
    return LogActive;
}
}

void StartLog(const std::string& path)
{
    LogFileName = path;
    if (!OpenLogFile("wb"))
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
    if (!OpenLogFile("ab"))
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
