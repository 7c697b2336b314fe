#include "render/rendersession.h"

#include "app/receive.h"
#include "colour/palette.h"
#include "input/selection.h"
#include "input/terminal.h"
#include "options/display.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <algorithm>
#include <iterator>

namespace {
// Moves what the transmit ring holds to the end of replies (or drops it).
void TakeTransmitted(std::string* replies)
{
    const int32_t write = Link.TxWrite.load();
    for (int32_t i = Link.TxRead.load(); replies && i != write; i = (i + 1) % TxRingSize)
        replies->push_back(char(Link.TxRing[i]));
    Link.TxRead.store(write);
}
}

TRenderLook DesignLook()
{
    TRenderLook look;
    look.font = DesignScreenFont();
    std::copy(std::begin(DefaultPalette), std::end(DefaultPalette), look.palette);
    return look;
}

void StartRenderTerminal(Terminal& t, const TRenderLook& look)
{
    SetupLayers(t, look.font);
    ResetTerminalCore(t);
    TColours& colours = t.screen.Colours;
    std::copy(std::begin(look.palette), std::end(look.palette), colours.Palette);
    // As the menus do: the swap of black and white, the default foreground.
    ChooseFontColour(colours, look.fontColour);
    ChooseDimming(colours, look.dimming);
    // Blank again, now in the chosen colours and with the default attributes,
    // as the window clears its screen after loading its palette.
    t.screen.ResetScreen();
    Link.LinkState = LinkOpen;
}

void ReceiveBytes(Terminal& t, const uint8_t* data, size_t size, std::string* replies)
{
    for (size_t i = 0; i < size; ++i) {
        DispatchReceivedByte(t, data[i]);
        if (Link.TxWrite.load(std::memory_order_relaxed) != Link.TxRead.load(std::memory_order_relaxed))
            TakeTransmitted(replies);
    }
}

namespace {
// The rows of CellBytes, blanks at their ends removed, as SelectionText
// writes the rows of ScreenText.
std::string CellByteLines(const TScreenState& s)
{
    std::string text;
    for (int row = 0; row < ScreenRows; ++row) {
        std::string line(reinterpret_cast<const char*>(s.CellBytes[row]), ScreenCols);
        while (!line.empty() && uint8_t(line.back()) <= 0x20)
            line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}
}

std::string ScreenTextLines(const Terminal& t)
{
    if (t.console.enabled)
        return CellByteLines(t.screen);
    return SelectionText(t.screen) + '\n';
}

std::string CursorLine(const Terminal& t)
{
    return std::to_string(t.screen.CursorRow) + ' ' + std::to_string(t.screen.CursorCol) + '\n';
}
