#pragma once
// The log of displayed text: the printable characters, TAB, CR and LF that
// PutChar puts on the screen.
#include <cstdint>
#include <cstdio>
#include <string>

// The log's state; the initialisers are the start state (off, no file).
struct TLog {
    bool Active = false;
    // The file name last chosen in the log's save dialog; empty until one is
    // chosen.
    std::string FileName;
    // Open while logging.
    FILE* File = nullptr;
};
// The program's log.
extern TLog Log;

// "LOG to file" after the save dialog returned path: creates the file anew.
// Failing to create, to reopen or to write the file ends logging with a
// report that names the file and the cause.
void StartLog(const std::string& path);
void StopLog();
// Stops a running log, or resumes the last one by appending.
void LogToggle();
void LogChar(uint8_t ch);
