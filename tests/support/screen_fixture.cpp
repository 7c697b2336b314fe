#include "support/screen_fixture.h"

#include "support/core.h"

#include "base/messages.h"
#include "screen/putchar.h"
#include "screen/screen.h"
#include "serial/log.h"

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
    FreshCore();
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

uint32_t ScreenFixture::CellCentre(int col, int row)
{
    return TextCanvas.Pixel((col - 1) * int(CellWidth) + int(CellWidth) / 2,
                            (row - 1) * int(CellHeight) + int(CellHeight) / 2);
}

uint32_t ScreenFixture::CellCorner(int col, int row)
{
    return TextCanvas.Pixel((col - 1) * int(CellWidth), row * int(CellHeight) - 1);
}
