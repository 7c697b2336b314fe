// The screen and the interpreters as the tests read and size them.
#include "support/core.h"

#include "interp/gfxlayer.h"
#include "screen/screen.h"

std::string ScreenRowTrimmed(int r)
{
    std::string row = ScreenRow(r);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

std::string HandedOn(ByteSpan (*feed)(TTerminalCore&, uint8_t), std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        // Term() is looked up for every byte, so each byte goes to whichever terminal is current
        // at that moment.
        const ByteSpan s = feed(Term(), uint8_t(c));
        out.append(reinterpret_cast<const char*>(s.data), size_t(s.size));
    }
    return out;
}

void UseCellSize(uint32_t width, uint32_t height)
{
    Term().screen.CellWidth = width;
    Term().screen.CellHeight = height;
    // The graphics layer is sized from the pixel size the screen derives from the new cell, so the
    // cell must be set first.
    SetupGfxLayer(Term().gfx, int(Term().screen.PixelWidth()), int(Term().screen.PixelHeight()));
}
