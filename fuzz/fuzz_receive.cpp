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

// The terminal the inputs are fed to, made once at start. Its layers are
// sized once; every input then starts from its start state by assignment of
// fresh state to its parts, which costs far less than sizing new layers and
// their glyph cache.
Terminal* Fuzzed = nullptr;

// A 4-pixel screen font: cells of 2 x 5 pixels, layers of 160 x 120. What
// the interpreters and primitives do does not depend on the cell size, but
// the cost of a fill or a whole-screen erase grows with the layers' area, and
// at the design font's 800 x 528 a few such commands would take most of
// every run.
void SetupSmallLayers(Terminal& t)
{
    QFont font = DesignScreenFont();
    font.setPixelSize(4);
    SetupLayers(t, font);
    LayerWidth = int(t.screen.PixelWidth());
    LayerHeight = int(t.screen.PixelHeight());
}

// Every input starts from a terminal in its start state, so a saved crash
// replays the same way. The layers are cleared only where the last input
// drew (the text layer repaints only the rows it marked, the graphics layer
// only the rows it drew on), which keeps a run short.
void FreshTerminal(Terminal& t, uint8_t conditions)
{
    ResetTerminalCore(t);
    t.screen.Colours.DimChoice = std::min((conditions >> 2) & 3, 2);
    t.screen.SkipDraw = (conditions & 2) != 0;
    Link.LinkState = (conditions & 1) ? LinkOpen : LinkNone;
    Flags.DiagnosticsMode = (conditions & 16) ? 2 : 0;
    t.console.enabled = (conditions & 32) != 0;
}

bool IndexInRing(int32_t index, int32_t size)
{
    return index >= 0 && index < size;
}

// What must hold after every byte.
void CheckState(const Terminal& t)
{
    FUZZ_CHECK(t.screen.CursorCol >= 1 && t.screen.CursorCol <= ScreenCols + 1);
    FUZZ_CHECK(t.screen.CursorRow >= 1 && t.screen.CursorRow <= ScreenRows);
    FUZZ_CHECK(t.screen.ScrollTop >= 1 && t.screen.ScrollTop < t.screen.ScrollBottom && t.screen.ScrollBottom <= ScreenRows);
    FUZZ_CHECK(IndexInRing(Link.RxRead.load(), RxRingSize) && IndexInRing(Link.RxWrite.load(), RxRingSize));
    FUZZ_CHECK(IndexInRing(Link.TxRead.load(), TxRingSize) && IndexInRing(Link.TxWrite.load(), TxRingSize));
    FUZZ_CHECK(Flags.BellPending.load() <= 16);
    FUZZ_CHECK(t.escape.EscBuffer.len < 251 && t.graphics.GfxBuffer.len <= 250);
    // The Linux console's parser marks every open sequence for the
    // dispatcher's shortcut.
    if (t.console.enabled)
        FUZZ_CHECK(t.escape.EscActive == (t.console.seq.state != TConsoleParse::Ground));
}

// Not instrumented: its comparisons say nothing about the input, and they
// run for all 1920 cells twice an input.
__attribute__((no_sanitize("coverage"))) void CheckScreenText(const Terminal& t)
{
    for (const auto& row : t.screen.ScreenText)
        for (uint8_t b : row)
            FUZZ_CHECK(b >= 0x20 && b <= 0x7E);
}

void CheckLayers(const Terminal& t)
{
    FUZZ_CHECK(t.screen.TextCanvas.Width() == LayerWidth && t.screen.TextCanvas.Height() == LayerHeight);
    FUZZ_CHECK(t.gfx.GfxCanvas.width() == LayerWidth && t.gfx.GfxCanvas.height() == LayerHeight);
}

// One received byte, through the call kestrix64-render feeds its input by.
// Replies (ACK, the cursor report, the size report) go into Link.TxRing; with no
// serial thread to send them it takes them out after every byte, or a burst
// of queries would make TxEnqueue drop them.
void Receive(Terminal& t, uint8_t b)
{
    static std::string replies;
    replies.clear();
    ReceiveBytes(t, &b, 1, &replies);
    FUZZ_CHECK(replies.size() <= 255);
    FUZZ_CHECK(TxHeld() == 0);
    CheckState(t);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzStartApplication(argc, argv);
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    Fuzzed = new Terminal;
    SetupSmallLayers(*Fuzzed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Terminal& t = *Fuzzed;
    FreshTerminal(t, size > 0 ? data[0] : 0);
    for (size_t i = 1; i < size; ++i)
        Receive(t, data[i]);
    CheckScreenText(t);

    // The tail only has to end what is still being collected; its glyphs
    // need not be painted.
    t.screen.SkipDraw = true;
    // In the Linux console mode a sequence or string has no length limit:
    // CAN ends it, as on a VT terminal.
    if (t.console.enabled)
        Receive(t, 0x18);
    for (int i = 0; i < PlainRunLength; ++i)
        Receive(t, 'x');
    FUZZ_CHECK(!t.escape.EscActive && t.escape.EscBuffer.len == 0);
    FUZZ_CHECK(!t.graphics.GfxActive && t.graphics.GfxBuffer.len == 0 && !t.graphics.SwallowLineFeed);
    CheckScreenText(t);
    CheckLayers(t);
    return 0;
}
