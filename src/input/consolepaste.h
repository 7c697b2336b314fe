#pragma once
// A paste as the terminal's mode asks for it: framed by ESC [ 200 ~ and
// ESC [ 201 ~ while a program on a Linux console has set bracketed paste.
#include <string_view>

struct TTerminalCore;

// As StartPaste, with the frame around the converted text when bracketed
// paste is set. The frame is paced with the text.
void StartPasteFor(const TTerminalCore& t, std::string_view rawText);
