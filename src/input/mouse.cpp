#include "input/mouse.h"

#include "input/reply.h"
#include "interp/escape.h"
#include "screen/screen.h"

#include <algorithm>
#include <cstdio>

int32_t MouseCol = -1;
int32_t MouseRow = -1;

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

void WarnUnexpected(TMouseEvent kind, std::string_view senderName)
{
    std::printf("WARNING: unexpected mouse %s event from %.*s\n", EventWord(kind), int(senderName.size()),
                senderName.data());
    std::fflush(stdout);
}

// The 1-based cell of a pixel coordinate. Floor division: a pixel left of or
// above the panel (a release dragged off it) lies outside the grid rather
// than in its first cell.
int32_t CellOf(int pixel, uint32_t cellSize)
{
    const int64_t size = std::max<int64_t>(cellSize, 1);
    int64_t q = int64_t(pixel) / size;
    if (pixel < 0 && int64_t(pixel) % size != 0)
        --q;
    return int32_t(std::clamp<int64_t>(q + 1, INT32_MIN, INT32_MAX));
}

bool MayReport(bool leftButton)
{
    return MayReply() && MouseMode > 0 && leftButton;
}

bool CellOnScreen()
{
    return MouseCol >= 1 && MouseCol <= ScreenCols && MouseRow >= 1 && MouseRow <= ScreenRows;
}

std::string Byte(int v)
{
    return std::string(1, char(uint8_t(v)));
}

std::string Num(int v)
{
    return std::to_string(v);
}

void ReportButton(TMouseEvent kind, TMouseSender sender, std::string_view senderName, bool leftButton,
                  int modifiers, int x, int y)
{
    if (!MayReport(leftButton))
        return;
    if (!MouseEventCell(kind, sender, senderName, x, y) || !CellOnScreen())
        return;
    SendReply(MouseReport(MouseMode, kind == TMouseEvent::Down, MouseCol, MouseRow, modifiers), TxWait::Paced);
}

} // namespace

void ResetMouse()
{
    MouseCol = -1;
    MouseRow = -1;
}

int MouseModifierValue(bool shift, bool alt, bool ctrl)
{
    return (shift ? 4 : 0) + (alt ? 8 : 0) + (ctrl ? 16 : 0);
}

bool MouseEventCell(TMouseEvent kind, TMouseSender sender, std::string_view senderName, int x, int y)
{
    switch (sender) {
    case TMouseSender::CursorLabel:
        MouseCol = std::min(CursorCol, ScreenCols);
        MouseRow = CursorRow;
        return true;
    case TMouseSender::Panel:
        MouseCol = CellOf(x, CellWidth);
        MouseRow = CellOf(y, CellHeight);
        return true;
    default:
        WarnUnexpected(kind, senderName);
        return false;
    }
}

std::string MouseReport(int32_t mode, bool press, int32_t col, int32_t row, int modifiers)
{
    const std::string e = "\x1b[";
    switch (mode) {
    case 0x0001:
        return press ? e + "M " + Byte(col + 32) + Byte(row + 32) : "";
    case 0x0010:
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

std::string WheelSequence(int delta, bool shift)
{
    if (delta == 0)
        return "";
    if (shift)
        return delta > 0 ? "\x1b[D" : "\x1b[C";
    return delta > 0 ? "\x1b[A" : "\x1b[B";
}

void MouseMove(TMouseSender sender, std::string_view senderName, int x, int y)
{
    MouseEventCell(TMouseEvent::Move, sender, senderName, x, y);
}

void MousePress(TMouseSender sender, std::string_view senderName, bool leftButton, int modifiers, int x, int y)
{
    ReportButton(TMouseEvent::Down, sender, senderName, leftButton, modifiers, x, y);
}

void MouseRelease(TMouseSender sender, std::string_view senderName, bool leftButton, int modifiers, int x, int y)
{
    ReportButton(TMouseEvent::Up, sender, senderName, leftButton, modifiers, x, y);
}

bool MouseWheel(int delta, bool shift, bool selectionShown)
{
    if (selectionShown)
        return false;
    SendReply(WheelSequence(delta, shift), TxWait::Paced);
    return true;
}
