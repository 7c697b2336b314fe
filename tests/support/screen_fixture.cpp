#include "support/screen_fixture.h"

#include "base/flags.h"
#include "base/messages.h"
#include "colour/palette.h"
#include "options/bell.h"
#include "screen/putchar.h"
#include "screen/screen.h"
#include "serial/log.h"

#include <algorithm>
#include <cstring>

std::string MessageRecorder::last;
int MessageRecorder::count = 0;

MessageRecorder::MessageRecorder()
{
    last.clear();
    count = 0;
    SetMessageSink([](MessageKind, const std::string& text) {
        last = text;
        ++count;
    });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageSink(nullptr);
}

void ScreenFixture::SetUp()
{
    std::copy(DefaultPalette, DefaultPalette + 16, Palette);
    DimChoice = 0;
    SwapBlackWhite = false;
    CursorCol = 1;
    CursorRow = 1;
    CursorMoved = false;
    CursorEnabled = true;
    ScrollTop = 1;
    ScrollBottom = 24;
    Foreground = DefaultForeground = 7;
    Background = DefaultBackground = 0;
    FontStyle = 0;
    Dim = Reverse = InsertMode = SkipDraw = false;
    BellPending = 0;
    LogActive = false;
    QFont font = DesignScreenFont();
    ScreenFont = font;
    SetupTextLayer(font);
    ClearArea(1, 1, 80, 24);
    MoveCursor(1, 1);
    CursorMoved = false;
}

void ScreenFixture::TearDown()
{
    StopLog();
}

void ScreenFixture::Put(const std::string& bytes)
{
    for (char c : bytes)
        PutChar(uint8_t(c));
}

std::string ScreenFixture::Row(int r)
{
    return std::string(reinterpret_cast<const char*>(ScreenText[r - 1]), 80);
}

uint32_t ScreenFixture::CellCentre(int col, int row)
{
    return TextCanvas.Pixel((col - 1) * int(CellWidth) + int(CellWidth) / 2,
                            (row - 1) * int(CellHeight) + int(CellHeight) / 2);
}

uint32_t ScreenFixture::CellCorner(int col, int row)
{
    return TextCanvas.Pixel((col - 1) * int(CellWidth), row * int(CellHeight) - 1);
}
