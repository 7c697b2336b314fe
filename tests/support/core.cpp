/*
 * Keeps the one terminal the tests work on: FreshCore builds and owns a new one and makes it
 * current, UseTerminal points at one owned elsewhere, and Term falls back to FreshCore when none
 * is current yet. The readers below all go through that current terminal or the link's transmit
 * ring.
 */
#include "support/core.h"

#include "options/display.h"
#include "serial/rings.h"

#include <memory>

namespace {
std::unique_ptr<Terminal> Owned;
Terminal* Current = nullptr;
}

Terminal& FreshCore()
{
    Owned = std::make_unique<Terminal>();
    Current = Owned.get();
    SetupLayers(*Current, DesignScreenFont());
    ResetTerminalCore(*Current);
    return *Current;
}

Terminal& Term()
{
    return Current ? *Current : FreshCore();
}

void UseTerminal(Terminal& t)
{
    Current = &t;
}

std::string Transmitted()
{
    std::string s;
    // Walks from the read index to the write index, wrapping at TxRingSize, without moving TxRead,
    // so calling it twice gives the same bytes.
    for (int32_t i = Link.TxRead.load(); i != Link.TxWrite.load(); i = (i + 1) % TxRingSize)
        s += char(Link.TxRing[i]);
    return s;
}

std::string TakeTransmitted()
{
    std::string s = Transmitted();
    Link.TxRead.store(Link.TxWrite.load());
    return s;
}

std::string TakeAnswer()
{
    const ByteSpan a = Term().output.Take();
    return std::string(reinterpret_cast<const char*>(a.data), size_t(a.size));
}

std::string ScreenRow(int r)
{
    return std::string(reinterpret_cast<const char*>(Term().screen.ScreenText[r - 1]), ScreenCols);
}
