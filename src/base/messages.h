#pragma once
// Message boxes requested by the core. The core never includes widgets: the
// main window installs a sink that shows a modal box; without one (headless
// runs and tests) the text goes to standard error. Texts use CR as their line
// break; the sink turns CR into a line break only where the box shows it.
#include <cstdio>
#include <string>

enum class MessageKind { Plain, Warning };
using MessageSink = void (*)(MessageKind kind, const std::string& text);

void SetMessageSink(MessageSink sink);
// A plain modal message box with an OK button.
void ShowPlainMessage(const std::string& text);
// The warning box captioned "Kestrix - Error".
void ShowWarningMessage(const std::string& text);

// Frames one line the way every message of the program does: six blanks on
// each side.
std::string MessageLine(const std::string& text);

// printf into a string, for the short numbers of labels and boxes.
template <typename... Args>
std::string FormatText(const char* fmt, Args... args)
{
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0)
        return {};
    return std::string(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}
