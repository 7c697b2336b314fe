#pragma once
// A paste as the terminal's mode asks for it: framed by ESC [ 200 ~ and
// ESC [ 201 ~ while a program on a Linux console has set bracketed paste.
#include <string_view>

struct Terminal;

// StartPaste on the terminal's paste engine, with the frame around the
// converted text when bracketed paste is set. The frame is paced with the text.
void StartPasteFor(Terminal& t, std::string_view rawText);
