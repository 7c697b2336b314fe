#pragma once
// The log of displayed text: the printable characters, TAB, CR and LF that
// PutChar puts on the screen.
#include <cstdint>
#include <string>

extern bool LogActive;
// The file name last chosen in the log's save dialog; empty until one is chosen.
extern std::string LogFileName;

// "LOG to file" after the save dialog returned path: creates the file anew.
// Failing to create, to reopen or to write the file ends logging with a
// report that names the file and the cause.
void StartLog(const std::string& path);
void StopLog();
// Stops a running log, or resumes the last one by appending.
void LogToggle();
void LogChar(uint8_t ch);
