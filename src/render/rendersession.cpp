#include "render/rendersession.h"

#include "app/receive.h"
#include "colour/palette.h"
#include "input/selection.h"
#include "options/display.h"
#include "screen/screen.h"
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

void StartRenderTerminal(const QFont& font, const uint32_t (&palette)[16])
{
    SetupLayers(font);
    ResetTerminalCore();
    std::copy(std::begin(palette), std::end(palette), Palette);
    // Blank again, now in the chosen colours, as the window clears its screen
    // after loading its palette.
    ResetScreen();
    Link.LinkState = LinkOpen;
}

void ReceiveBytes(const uint8_t* data, size_t size, std::string* replies)
{
    for (size_t i = 0; i < size; ++i) {
        DispatchReceivedByte(data[i]);
        if (Link.TxWrite.load(std::memory_order_relaxed) != Link.TxRead.load(std::memory_order_relaxed))
            TakeTransmitted(replies);
    }
}

std::string ScreenTextLines()
{
    return SelectionText() + '\n';
}

std::string CursorLine()
{
    return std::to_string(CursorRow) + ' ' + std::to_string(CursorCol) + '\n';
}
