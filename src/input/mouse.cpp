/*
 * Turns the window's mouse events into 1-based screen cells and, for the left button, into reports
 * queued through SendReply; wheel events become arrow-key sequences. MouseMove only records the
 * cell in t.mouse, while MousePress and MouseRelease record it through ReportButton and then
 * encode it with MouseReport for the current MouseMode. A report is dropped unless MayReply holds,
 * MouseMode is above 0 and the recorded cell lies on the screen.
 */
#include "input/mouse.h"

#include "input/reply.h"
#include "input/terminal.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* EventWord(TMouseEvent kind)
{
    switch (kind) {
    case TMouseEvent::Move:
        return "move";
    case TMouseEvent::Down:
        return "down";
    default:
        return "up";
    }
}

// The 1-based cell of a pixel coordinate. Floor division: a pixel left of or
// above the panel (a release dragged off it) lies outside the grid rather
// than in its first cell.
int32_t CellOf(int pixel, uint32_t cellSize)
{
    // A cell size of 0 counts as 1, so there is no division by zero; 64 bits keep the cell from
    // overflowing.
    const int64_t size = std::max<int64_t>(cellSize, 1);
    // C++ division truncates toward zero, so a negative pixel with a remainder moves one cell
    // further down: pixel -1 with size 8 gives q = -1 and cell 0, off the grid, while pixel 17
    // gives q = 2 and cell 3.
    int64_t q = int64_t(pixel) / size;
    if (pixel < 0 && int64_t(pixel) % size != 0)
        --q;
    return int32_t(std::clamp<int64_t>(q + 1, INT32_MIN, INT32_MAX));
}

bool MayReport(const Terminal& t, bool leftButton)
{
    return MayReply(t) && t.escape.MouseMode > 0 && leftButton;
}

bool CellOnScreen(const TMouseState& m)
{
    return m.MouseCol >= 1 && m.MouseCol <= ScreenCols && m.MouseRow >= 1 && m.MouseRow <= ScreenRows;
}

std::string Byte(int v)
{
    return std::string(1, char(uint8_t(v)));
}

std::string Num(int v)
{
    return std::to_string(v);
}

void ReportButton(Terminal& t, TMouseEvent kind, TMouseSource source, bool leftButton, int modifiers, int x, int y)
{
    if (!MayReport(t, leftButton))
        return;
    // The cell is recorded before the on-screen check, so t.mouse is updated even when nothing is
    // sent.
    MouseEventCell(t, source, x, y);
    if (!CellOnScreen(t.mouse))
        return;
    const TMouseState& m = t.mouse;
    SendReply(t, MouseReport(t.escape.MouseMode, kind == TMouseEvent::Down, m.MouseCol, m.MouseRow, modifiers),
              TxWait::Paced);
}

} // namespace

void WarnUnexpectedMouseSender(TMouseEvent kind, std::string_view senderName)
{
    std::printf("WARNING: unexpected mouse %s event from %.*s\n", EventWord(kind), int(senderName.size()),
                senderName.data());
    std::fflush(stdout);
}

int MouseModifierValue(bool shift, bool alt, bool ctrl)
{
    return (shift ? 4 : 0) + (alt ? 8 : 0) + (ctrl ? 16 : 0);
}

void MouseEventCell(Terminal& t, TMouseSource source, int x, int y)
{
    TMouseState& m = t.mouse;
    if (source == TMouseSource::CursorBlock) {
        // The column is capped at ScreenCols.
        m.MouseCol = std::min(t.screen.CursorCol, ScreenCols);
        m.MouseRow = t.screen.CursorRow;
    } else {
        m.MouseCol = CellOf(x, t.screen.CellWidth);
        m.MouseRow = CellOf(y, t.screen.CellHeight);
    }
}

std::string MouseReport(int32_t mode, bool press, int32_t col, int32_t row, int modifiers)
{
    const std::string e = "\x1b[";
    switch (mode) {
    case 0x0001:
        // Offsets 32 are added to column and row. Byte keeps only the low 8 bits, so a value above
        // 255 wraps.
        return press ? e + "M " + Byte(col + 32) + Byte(row + 32) : "";
    case 0x0010:
        // A release uses 35 plus the modifiers: Shift and a press at column 5, row 3 give ESC [ M
        // followed by the bytes 36, 37 and 35.
        return e + "M" + Byte(modifiers + (press ? 32 : 35)) + Byte(col + 32) + Byte(row + 32);
    case 0x0101:
        return press ? e + "<0;" + Num(col) + ";" + Num(row) + "M" : "";
    case 0x0110:
        return e + "<" + Num(modifiers) + ";" + Num(col) + ";" + Num(row) + (press ? "M" : "m");
    case 0x1001:
        return press ? e + "32;" + Num(col) + ";" + Num(row) + "M" : "";
    case 0x1010:
        return e + Num(modifiers + (press ? 32 : 35)) + ";" + Num(col) + ";" + Num(row) + "M";
    default:
        return "";
    }
}

// A positive delta sends ESC [ A, or ESC [ D with Shift.
std::string WheelSequence(int delta, bool shift)
{
    if (delta == 0)
        return "";
    if (shift)
        return delta > 0 ? "\x1b[D" : "\x1b[C";
    return delta > 0 ? "\x1b[A" : "\x1b[B";
}

void MouseMove(Terminal& t, TMouseSource source, int x, int y)
{
    MouseEventCell(t, source, x, y);
}

void MousePress(Terminal& t, TMouseSource source, bool leftButton, int modifiers, int x, int y)
{
    ReportButton(t, TMouseEvent::Down, source, leftButton, modifiers, x, y);
}

void MouseRelease(Terminal& t, TMouseSource source, bool leftButton, int modifiers, int x, int y)
{
    ReportButton(t, TMouseEvent::Up, source, leftButton, modifiers, x, y);
}

bool MouseWheel(const Terminal& t, int delta, bool shift, bool selectionShown)
{
    if (selectionShown)
        return false;
    // Returns true even when SendReply drops the bytes (offline or pasting), so the window still
    // does not scroll.
    SendReply(t, WheelSequence(delta, shift), TxWait::Paced);
    return true;
}
