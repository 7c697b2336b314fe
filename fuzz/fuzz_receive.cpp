// The receive chain: bytes through DispatchReceivedByte, as the window's tick
// and kestrix64-render feed them, into the real escape and graphics
// interpreters, the text layer and the graphics layer.
//
// The first byte of an input picks the conditions: bit 0 connected (replies
// are queued), bit 1 glyphs recorded but not painted (the tick's catch-up
// mode), bits 2-3 the dimming choice, bit 4 the traces of diagnostics mode 2
// (written to standard output, which goes to /dev/null here; libFuzzer
// reports on standard error), bit 5 the Linux console mode. The rest is the
// received stream.
#include "fuzz_support.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "input/terminal.h"
#include "options/display.h"
#include "render/rendersession.h"
#include "serial/port.h"
#include "serial/rings.h"

#include <QFont>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Long enough to end any sequence or command still being collected: a control
// sequence gives up at 251 bytes, a graphics command at 251.
constexpr int PlainRunLength = 251;

int LayerWidth = 0;
int LayerHeight = 0;

// The terminal the inputs are fed to. Its layers are sized once; every input
// then starts from its start state by assignment of fresh state to its parts,
// which costs far less than sizing new layers and their glyph cache.
Terminal& Term()
{
    static Terminal terminal;
    return terminal;
}

// A 4-pixel screen font: cells of 2 x 5 pixels, layers of 160 x 120. What
// the interpreters and primitives do does not depend on the cell size, but
// the cost of a fill or a whole-screen erase grows with the layers' area, and
// at the design font's 800 x 528 a few such commands would take most of
// every run.
void SetupSmallLayers()
{
    QFont font = DesignScreenFont();
    font.setPixelSize(4);
    SetupLayers(Term(), font);
    LayerWidth = int(Term().screen.PixelWidth());
    LayerHeight = int(Term().screen.PixelHeight());
}

// Every input starts from a terminal in its start state, so a saved crash
// replays the same way. The layers are cleared only where the last input
// drew (the text layer repaints only the rows it marked, the graphics layer
// only the rows it drew on), which keeps a run short.
void FreshTerminal(uint8_t conditions)
{
    ResetTerminalCore(Term());
    DimChoice = std::min((conditions >> 2) & 3, 2);
    Term().screen.SkipDraw = (conditions & 2) != 0;
    LinkState = (conditions & 1) ? LinkOpen : LinkNone;
    DiagnosticsMode = (conditions & 16) ? 2 : 0;
    Term().console.enabled = (conditions & 32) != 0;
}

bool IndexInRing(int32_t index, int32_t size)
{
    return index >= 0 && index < size;
}

// What must hold after every byte.
void CheckState()
{
    FUZZ_CHECK(Term().screen.CursorCol >= 1 && Term().screen.CursorCol <= ScreenCols + 1);
    FUZZ_CHECK(Term().screen.CursorRow >= 1 && Term().screen.CursorRow <= ScreenRows);
    FUZZ_CHECK(Term().screen.ScrollTop >= 1 && Term().screen.ScrollTop < Term().screen.ScrollBottom && Term().screen.ScrollBottom <= ScreenRows);
    FUZZ_CHECK(IndexInRing(RxRead.load(), RxRingSize) && IndexInRing(RxWrite.load(), RxRingSize));
    FUZZ_CHECK(IndexInRing(TxRead.load(), TxRingSize) && IndexInRing(TxWrite.load(), TxRingSize));
    FUZZ_CHECK(BellPending.load() <= 16);
    FUZZ_CHECK(Term().escape.EscBuffer.len < 251 && Term().graphics.GfxBuffer.len <= 250);
    // The Linux console's parser marks every open sequence for the
    // dispatcher's shortcut.
    if (Term().console.enabled)
        FUZZ_CHECK(Term().escape.EscActive == (Term().console.seq.state != TConsoleParse::Ground));
}

// Not instrumented: its comparisons say nothing about the input, and they
// run for all 1920 cells twice an input.
__attribute__((no_sanitize("coverage"))) void CheckScreenText()
{
    for (const auto& row : Term().screen.ScreenText)
        for (uint8_t b : row)
            FUZZ_CHECK(b >= 0x20 && b <= 0x7E);
}

void CheckLayers()
{
    FUZZ_CHECK(Term().screen.TextCanvas.Width() == LayerWidth && Term().screen.TextCanvas.Height() == LayerHeight);
    FUZZ_CHECK(Term().gfx.GfxCanvas.width() == LayerWidth && Term().gfx.GfxCanvas.height() == LayerHeight);
}

// One received byte, through the call kestrix64-render feeds its input by.
// Replies (ACK, the cursor report, the size report) go into TxRing; with no
// serial thread to send them it takes them out after every byte, or a burst
// of queries would make TxEnqueue drop them.
void Receive(uint8_t b)
{
    static std::string replies;
    replies.clear();
    ReceiveBytes(Term(), &b, 1, &replies);
    FUZZ_CHECK(replies.size() <= 255);
    FUZZ_CHECK(TxHeld() == 0);
    CheckState();
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzStartApplication(argc, argv);
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    SetupSmallLayers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FreshTerminal(size > 0 ? data[0] : 0);
    for (size_t i = 1; i < size; ++i)
        Receive(data[i]);
    CheckScreenText();

    // The tail only has to end what is still being collected; its glyphs
    // need not be painted.
    Term().screen.SkipDraw = true;
    // In the Linux console mode a sequence or string has no length limit:
    // CAN ends it, as on a VT terminal.
    if (Term().console.enabled)
        Receive(0x18);
    for (int i = 0; i < PlainRunLength; ++i)
        Receive('x');
    FUZZ_CHECK(!Term().escape.EscActive && Term().escape.EscBuffer.len == 0);
    FUZZ_CHECK(!Term().graphics.GfxActive && Term().graphics.GfxBuffer.len == 0 && !Term().graphics.SwallowLineFeed);
    CheckScreenText();
    CheckLayers();
    return 0;
}
