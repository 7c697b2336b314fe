/*
 * Builds the selection view's text from the screen's shadow text, one ScreenCols-wide line per
 * row, then joins the lines with line feeds.
 */
#include "input/selection.h"

#include "screen/screen.h"

std::vector<std::string> SelectionLines(const TScreenState& s)
{
    std::vector<std::string> lines;
    lines.reserve(ScreenRows);
    for (int row = 0; row < ScreenRows; ++row) {
        std::string line(ScreenCols, ' ');
        for (int col = 0; col < ScreenCols; ++col)
            if (s.ScreenText[row][col] >= 0x20)
                line[size_t(col)] = char(s.ScreenText[row][col]);
        // Bytes up to 0x20 are trimmed, so a row of blanks becomes an empty string.
        while (!line.empty() && uint8_t(line.back()) <= 0x20)
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string SelectionText(const TScreenState& s)
{
    std::string text;
    for (const std::string& line : SelectionLines(s)) {
        text += line;
        text += '\n';
    }
    // Each of the ScreenRows lines adds a '\n', so the text is never empty here.
    text.pop_back(); // no empty line after the last row
    return text;
}
