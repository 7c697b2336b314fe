#pragma once
// Kestrix64's command line, looked at before Qt starts, so that --version,
// --help and a mistyped option are answered without a display. Besides those
// two the program has one option of its own, --linux-console; Qt's own options (-platform,
// -display, -style ...) are left for QApplication.
#include <string>
#include <vector>

enum class StartAction { Run, PrintVersion, PrintHelp, UsageError };

struct TStartRequest {
    StartAction action = StartAction::Run;
    std::string error; // UsageError: what is wrong, one line
    bool linuxConsole = false; // --linux-console: a Linux board's console
};

// args: the command line without the program name.
TStartRequest ParseStartArgs(const std::vector<std::string>& args);

// The text of --help.
std::string ProgramUsage();
