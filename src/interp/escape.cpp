#include "interp/escape.h"

#include "base/clock.h"
#include "base/flags.h"
#include "colour/palette.h"
#include "interp/output.h"
#include "screen/screen.h"
#include "screen/scroll.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

bool EscActive = false;
PString EscBuffer;
TSavedCursor SavedCursor;
int32_t MouseMode = 0;
uint64_t LastEscTime = 0;

namespace {

constexpr uint8_t ESC = 0x1B;
// A sequence that reaches this length without ending is rejected.
constexpr int EscLimit = 251;

// What FeedEscapeByte hands on. EscBuffer itself is emptied when a sequence
// ends, so the result needs a buffer of its own.
PString Result;

ByteSpan ResultSpan()
{
    return {Result.data, Result.len};
}

ByteSpan Nothing()
{
    Result.Clear();
    return ResultSpan();
}

// Cursor arithmetic is done in 64 bits and clamped to the screen before it
// reaches MoveCursor: a result of exactly -1 would otherwise mean "keep".
int32_t ClampCol(int64_t col)
{
    return int32_t(std::clamp<int64_t>(col, 1, ScreenCols));
}

int32_t ClampRow(int64_t row)
{
    return int32_t(std::clamp<int64_t>(row, 1, ScreenRows));
}

void MoveToRow(int64_t row)
{
    MoveCursor(-1, ClampRow(row));
}

void MoveToCol(int64_t col)
{
    MoveCursor(ClampCol(col), -1);
}

bool IsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

bool IsParamChar(uint8_t b)
{
    return IsDigit(b) || b == ';' || b == '?';
}

void Trace(const char* tag)
{
    std::fputs(tag, stdout);
    std::fwrite(EscBuffer.data + 1, 1, size_t(EscBuffer.len - 1), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void EndSequence()
{
    EscBuffer.Clear();
    EscActive = false;
}

ByteSpan Accept()
{
    if (Flags.DiagnosticsMode.load(std::memory_order_relaxed) == 2)
        Trace("PASS: <ESC>");
    EndSequence();
    LastEscTime = NowMs();
    return Nothing();
}

ByteSpan Reject()
{
    if (Flags.DiagnosticsMode.load(std::memory_order_relaxed) == 2)
        Trace("FAIL: <ESC>");
    Result = EscBuffer;
    EndSequence();
    return ResultSpan();
}

// The single number with 0 taken as 1.
bool CountParam(std::string_view p, int32_t& n)
{
    if (!EscSingleNumber(p, n))
        return false;
    if (n == 0)
        n = 1;
    return true;
}

int32_t AtLeastOne(int32_t v)
{
    return v < 1 ? 1 : v;
}

// Shifts the rest of the cursor row n times. Once every cell of the stretch
// has been shifted out, more shifts only blank blanks again, so the loop stops
// there: a huge count ends exactly as the literal loop would, at once.
void ShiftRowRepeated(int32_t n, int32_t dir)
{
    const int32_t width = ScreenCols - ClampCol(CursorCol) + 1;
    const int32_t times = std::min(n, width);
    for (int32_t i = 0; i < times; ++i)
        ScrollLine(CursorCol, ScreenCols, CursorRow, dir);
}

// Inserts (dir -1) or deletes (dir +1) lines at the cursor row, inside the
// scroll region only; bounded like ShiftRowRepeated.
void ScrollLinesRepeated(int32_t n, int32_t dir)
{
    const int32_t row = CursorRow;
    if (row < ScrollTop || row > ScrollBottom)
        return;
    const int32_t times = std::min(n, ScrollBottom - row + 1);
    for (int32_t i = 0; i < times; ++i)
        ScrollArea(1, row, ScreenCols, ScrollBottom, dir);
}

// Insert and delete of characters and lines: the count n (0 as 1), then the
// repeated shift or scroll in the given direction.
bool Repeat(std::string_view p, void (*action)(int32_t n, int32_t dir), int32_t dir)
{
    int32_t n = 0;
    if (!CountParam(p, n))
        return false;
    action(n, dir);
    return true;
}

bool CursorUp(std::string_view p)
{
    int32_t n = 0;
    if (!CountParam(p, n))
        return false;
    const int64_t target = int64_t(CursorRow) - n;
    // Above the region the cursor may go up to the screen edge; inside it
    // stops at the region's top.
    MoveToRow(CursorRow < ScrollTop ? target : std::max<int64_t>(target, ScrollTop));
    return true;
}

bool CursorDown(std::string_view p)
{
    int32_t n = 0;
    if (!CountParam(p, n))
        return false;
    const int64_t target = int64_t(CursorRow) + n;
    MoveToRow(CursorRow > ScrollBottom ? target : std::min<int64_t>(target, ScrollBottom));
    return true;
}

bool CursorRight(std::string_view p)
{
    int32_t n = 0;
    if (!CountParam(p, n))
        return false;
    MoveToCol(int64_t(CursorCol) + n);
    return true;
}

bool CursorLeft(std::string_view p)
{
    int32_t n = 0;
    if (!CountParam(p, n))
        return false;
    MoveToCol(int64_t(CursorCol) - n);
    return true;
}

// The first parameter is the row, the second the column.
bool CursorPosition(std::string_view p)
{
    switch (EscParamCount(p)) {
    case 0:
        MoveCursor(1, 1);
        return true;
    case 1:
        MoveCursor(1, ClampRow(AtLeastOne(EscParam(p, 1))));
        return true;
    case 2:
        MoveCursor(ClampCol(AtLeastOne(EscParam(p, 2))), ClampRow(AtLeastOne(EscParam(p, 1))));
        return true;
    default:
        return false;
    }
}

// Bounded by the screen, not by the scroll region.
bool EraseDisplay(std::string_view p)
{
    int32_t v = 0;
    if (!EscSingleNumber(p, v))
        return false;
    const int32_t col = CursorCol;
    const int32_t row = CursorRow;
    switch (v) {
    case 0:
        ClearArea(col, row, ScreenCols, row);
        if (row < ScreenRows)
            ClearArea(1, row + 1, ScreenCols, ScreenRows);
        return true;
    case 1:
        if (row > 1)
            ClearArea(1, 1, ScreenCols, row - 1);
        ClearArea(1, row, col, row);
        return true;
    case 2:
        ClearArea(1, 1, ScreenCols, ScreenRows);
        return true;
    default:
        return false;
    }
}

bool EraseLine(std::string_view p)
{
    int32_t v = 0;
    if (!EscSingleNumber(p, v))
        return false;
    const int32_t col = CursorCol;
    const int32_t row = CursorRow;
    switch (v) {
    case 0:
        ClearArea(col, row, ScreenCols, row);
        return true;
    case 1:
        ClearArea(1, row, col, row);
        return true;
    case 2:
        ClearArea(1, row, ScreenCols, row);
        return true;
    default:
        return false;
    }
}

bool EraseChars(std::string_view p)
{
    int32_t n = 0;
    if (!CountParam(p, n))
        return false;
    ClearArea(CursorCol, CursorRow, ClampCol(int64_t(CursorCol) + n - 1), CursorRow);
    return true;
}

struct MouseModeSwitch {
    std::string_view text;
    int32_t keepOnSet; // the other field, kept when this one is set
    int32_t value;
    int32_t keepOnReset; // everything but this switch's own four bits
};

constexpr MouseModeSwitch MouseSwitches[] = {
    {"?9", 0xFF00, 0x0001, 0xFFF0},
    {"?1000", 0xFF00, 0x0010, 0xFF0F},
    {"?1006", 0x00FF, 0x0100, 0xF0FF},
    {"?1015", 0x00FF, 0x1000, 0x0FFF},
};

// P is compared as a whole: one mode per sequence.
bool SetMode(std::string_view p, bool set)
{
    if (p == "4") {
        InsertMode = set;
        return true;
    }
    if (p == "?25") {
        CursorEnabled = set;
        return true;
    }
    for (const MouseModeSwitch& s : MouseSwitches) {
        if (p == s.text) {
            MouseMode = set ? ((MouseMode & s.keepOnSet) | s.value) : (MouseMode & s.keepOnReset);
            return true;
        }
    }
    return false;
}

void ApplyAttribute(int32_t v)
{
    if (v == 0)
        ResetAttributes();
    else if (v == 1)
        FontStyle |= StyleBold;
    else if (v == 2)
        Dim = true;
    else if (v == 4)
        FontStyle |= StyleUnderline;
    else if (v == 7)
        Reverse = true;
    else if (v >= 30 && v <= 37)
        Foreground = v - 30;
    else if (v == 39)
        Foreground = DefaultForeground;
    else if (v >= 40 && v <= 47)
        Background = v - 40;
    else if (v == 49)
        Background = DefaultBackground;
    // Every other value is ignored.
}

bool Attributes(std::string_view p)
{
    if (p.empty())
        p = "0";
    const int32_t count = EscParamCount(p);
    if (count < 0)
        return false;
    for (int32_t k = 1; k <= count; ++k)
        ApplyAttribute(EscParam(p, k));
    return true;
}

void AppendNumber(PString& s, int32_t v)
{
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    s.Append(std::string_view(digits, size_t(r.ptr - digits)));
}

// Only 6, the cursor position report, is understood.
bool StatusReport(std::string_view p)
{
    int32_t v = 0;
    if (!EscSingleNumber(p, v) || v != 6)
        return false;
    PString report;
    report.Push(ESC);
    report.Push('[');
    AppendNumber(report, CursorRow);
    report.Push(';');
    AppendNumber(report, CursorCol);
    report.Push('R');
    QueueTerminalOutput(report.View());
    return true;
}

bool ScrollRegion(std::string_view p)
{
    const int32_t count = EscParamCount(p);
    if (count == 0) {
        ScrollTop = 1;
        ScrollBottom = ScreenRows;
    } else if (count == 2) {
        const int32_t p1 = EscParam(p, 1);
        const int32_t p2 = EscParam(p, 2);
        const int32_t top = p1 < 2 ? 1 : p1;
        const int32_t bottom = p2 > 23 ? ScreenRows : p2;
        if (top < bottom) {
            ScrollTop = top;
            ScrollBottom = bottom;
        }
    } else {
        return false;
    }
    MoveCursor(1, 1);
    return true;
}

bool ActOnControl(uint8_t final, std::string_view p)
{
    switch (final) {
    case '@': // ICH: insert blanks
        return Repeat(p, ShiftRowRepeated, +1);
    case 'A': // CUU: cursor up
        return CursorUp(p);
    case 'B': // CUD: cursor down
        return CursorDown(p);
    case 'C': // CUF: cursor right
        return CursorRight(p);
    case 'D': // CUB: cursor left
        return CursorLeft(p);
    case 'H': // CUP: cursor position
    case 'f': // HVP: the same
        return CursorPosition(p);
    case 'J': // ED: erase in display
        return EraseDisplay(p);
    case 'K': // EL: erase in line
        return EraseLine(p);
    case 'L': // IL: insert lines
        return Repeat(p, ScrollLinesRepeated, -1);
    case 'M': // DL: delete lines
        return Repeat(p, ScrollLinesRepeated, +1);
    case 'P': // DCH: delete characters
        return Repeat(p, ShiftRowRepeated, -1);
    case 'X': // ECH: erase characters
        return EraseChars(p);
    case 'h': // SM / DECSET: set a mode
        return SetMode(p, true);
    case 'l': // RM / DECRST: reset a mode
        return SetMode(p, false);
    case 'm': // SGR: character attributes
        return Attributes(p);
    case 'n': // DSR: device status report (CPR answer)
        return StatusReport(p);
    case 'r': // DECSTBM: scroll region
        return ScrollRegion(p);
    default:
        return false;
    }
}

void SaveCursor()
{
    SavedCursor = {CursorCol, CursorRow, Foreground, Background, FontStyle, Dim, Reverse};
}

void RestoreCursor()
{
    if (SavedCursor.col < 1 || SavedCursor.row < 1)
        return;
    MoveCursor(ClampCol(SavedCursor.col), ClampRow(SavedCursor.row));
    Foreground = SavedCursor.foreground;
    Background = SavedCursor.background;
    FontStyle = SavedCursor.fontStyle;
    Dim = SavedCursor.dim;
    Reverse = SavedCursor.reverse;
    SavedCursor.col = -1;
    SavedCursor.row = -1;
}

void ScrollRegionBy(int32_t dir)
{
    ScrollArea(1, ScrollTop, ScreenCols, ScrollBottom, dir);
}

void Index()
{
    if (CursorRow < ScrollBottom)
        MoveToRow(int64_t(CursorRow) + 1);
    else
        ScrollRegionBy(+1);
}

void NextLine()
{
    if (CursorRow < ScrollBottom) {
        MoveCursor(1, ClampRow(int64_t(CursorRow) + 1));
    } else {
        ScrollRegionBy(+1);
        MoveCursor(1, -1);
    }
}

void ReverseIndex()
{
    if (CursorRow > ScrollTop)
        MoveToRow(int64_t(CursorRow) - 1);
    else
        ScrollRegionBy(-1);
}

bool ActOnTwoChar(uint8_t b)
{
    switch (b) {
    case '7': // DECSC: save cursor and attributes
        SaveCursor();
        return true;
    case '8': // DECRC: restore them
        RestoreCursor();
        return true;
    case 'D': // IND: index
        Index();
        return true;
    case 'E': // NEL: next line
        NextLine();
        return true;
    case 'M': // RI: reverse index
        ReverseIndex();
        return true;
    default:
        return false;
    }
}

// Called with the byte just appended to a control sequence (ESC "[" ...).
ByteSpan ControlSequenceByte(uint8_t b)
{
    if (EscBuffer.len == 2 || IsParamChar(b))
        return Nothing();
    const std::string_view p(reinterpret_cast<const char*>(EscBuffer.data) + 2, size_t(EscBuffer.len - 3));
    return ActOnControl(b, p) ? Accept() : Reject();
}

} // namespace

bool EscSingleNumber(std::string_view p, int32_t& value)
{
    int64_t v = 0;
    for (char c : p) {
        if (!IsDigit(uint8_t(c)))
            return false;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX)
            return false;
    }
    value = int32_t(v);
    return true;
}

int32_t EscParamCount(std::string_view p)
{
    if (p.empty())
        return 0;
    int32_t count = 1;
    for (char c : p) {
        if (c == ';')
            ++count;
        else if (!IsDigit(uint8_t(c)))
            return -1;
    }
    return count;
}

int32_t EscParam(std::string_view p, int32_t k)
{
    for (int32_t skip = 1; skip < k; ++skip) {
        const size_t semi = p.find(';');
        if (semi == std::string_view::npos)
            return 0;
        p.remove_prefix(semi + 1);
    }
    p = p.substr(0, p.find(';'));
    int32_t v = 0;
    return EscSingleNumber(p, v) ? v : 0;
}

void ResetEscapeInterpreter()
{
    EndSequence();
    SavedCursor = TSavedCursor{};
    MouseMode = 0;
}

ByteSpan FeedEscapeByte(uint8_t b)
{
    if (b == ESC)
        EscActive = true;
    if (!EscActive) {
        Result.len = 1;
        Result.data[0] = b;
        return ResultSpan();
    }
    // A second ESC is appended like any other byte and rejects the pending
    // sequence; it does not start a new one.
    EscBuffer.Push(b);
    const int n = EscBuffer.len;
    if (n == 1)
        return Nothing();
    if (n >= EscLimit)
        return Reject();
    if (EscBuffer.data[1] == '[')
        return ControlSequenceByte(b);
    return ActOnTwoChar(b) ? Accept() : Reject();
}
