#pragma once
// The text of the selection view: a snapshot of the screen's shadow text that
// the user can select and copy.
#include <string>
#include <vector>

struct TScreenState;

// The 24 screen rows, control bytes as blanks, without trailing blanks.
std::vector<std::string> SelectionLines(const TScreenState& s);
// The rows joined by line feeds, without a line break after the last row.
std::string SelectionText(const TScreenState& s);
