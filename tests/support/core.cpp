#include "support/core.h"

#include "interp/output.h"
#include "options/display.h"
#include "screen/screen.h"
#include "serial/rings.h"

void FreshCore()
{
    SetupLayers(DesignScreenFont());
    ResetTerminalCore();
}

std::string Transmitted()
{
    std::string s;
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
    const ByteSpan a = TakeTerminalOutput();
    return std::string(reinterpret_cast<const char*>(a.data), size_t(a.size));
}

std::string ScreenRow(int r)
{
    return std::string(reinterpret_cast<const char*>(ScreenText[r - 1]), ScreenCols);
}
