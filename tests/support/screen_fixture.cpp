/*
 * Gives each screen test a fresh terminal and stops its screen log afterwards; the cell helpers
 * turn a 1-based column and row into a pixel of the text canvas. MessageRecorder replaces the
 * message sink with one that keeps the last text and a count.
 */
#include "support/screen_fixture.h"

#include "support/core.h"

#include "base/messages.h"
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
    StopLog(Term().screen.Log);
}

void ScreenFixture::Put(const std::string& bytes)
{
    for (char c : bytes)
        Term().screen.PutChar(uint8_t(c));
}

uint32_t ScreenFixture::CellCentre(int col, int row)
{
    // With 8 x 16 cells, column 1 row 1 reads pixel (4, 8).
    return Term().screen.TextCanvas.Pixel((col - 1) * int(Term().screen.CellWidth) + int(Term().screen.CellWidth) / 2,
                            (row - 1) * int(Term().screen.CellHeight) + int(Term().screen.CellHeight) / 2);
}

uint32_t ScreenFixture::CellCorner(int col, int row)
{
    // With 8 x 16 cells, column 1 row 1 reads pixel (0, 15), the cell's bottom pixel row.
    return Term().screen.TextCanvas.Pixel((col - 1) * int(Term().screen.CellWidth), row * int(Term().screen.CellHeight) - 1);
}
