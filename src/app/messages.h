#pragma once
// Message boxes requested by the core. The core never includes widgets: the
// main window installs a sink that shows a modal box; without one (headless
// runs and tests) the text goes to standard error. Texts use CR as their line
// break; the sink turns CR into a line break only where the box shows it.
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
