#pragma once
// The log of displayed text: the printable characters, TAB, CR and LF that
// PutChar puts on the screen.
#include <cstdint>
#include <cstdio>
#include <string>

// The log's state; the initialisers are the start state (off, no file).
// Each screen keeps one (screen/screen.h) for what it shows. The file is
// closed when the log goes.
struct TLog {
    TLog() = default;
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;
    ~TLog();

    bool Active = false;
    // The file name last chosen in the log's save dialog; empty until one is
    // chosen.
    std::string FileName;
    // Open while logging.
    FILE* File = nullptr;
};

// "LOG to file" after the save dialog returned path: creates the file anew.
// Failing to create, to reopen or to write the file ends logging with a
// report that names the file and the cause.
void StartLog(TLog& log, const std::string& path);
void StopLog(TLog& log);
// Stops a running log, or resumes the last one by appending.
void LogToggle(TLog& log);
void LogChar(TLog& log, uint8_t ch);
