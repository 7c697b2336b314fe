#include "interp/escape.h"

#include "base/clock.h"
#include "base/flags.h"
#include "colour/palette.h"
#include "interp/linuxconsole.h"
#include "interp/terminal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr uint8_t ESC = 0x1B;
// A sequence that reaches this length without ending is rejected.
constexpr int EscLimit = 251;

using Seq = TControlSequence;

ByteSpan ResultSpan(const TEscapeState& e)
{
    return {e.Result.data, e.Result.len};
}

ByteSpan Nothing(TEscapeState& e)
{
    e.Result.Clear();
    return ResultSpan(e);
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

void MoveToRow(TScreen& s, int64_t row)
{
    s.MoveCursor(-1, ClampRow(row));
}

void MoveToCol(TScreen& s, int64_t col)
{
    s.MoveCursor(ClampCol(col), -1);
}

bool IsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

bool IsParamChar(uint8_t b)
{
    return IsDigit(b) || b == ';' || b == '?';
}

void Trace(const TEscapeState& e, const char* tag)
{
    std::fputs(tag, stdout);
    std::fwrite(e.EscBuffer.data + 1, 1, size_t(e.EscBuffer.len - 1), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void EndSequence(TEscapeState& e)
{
    e.EscBuffer.Clear();
    e.EscActive = false;
}

ByteSpan Accept(TTerminalCore& t)
{
    TEscapeState& e = t.escape;
    if (Flags.DiagnosticsMode.load(std::memory_order_relaxed) == 2)
        Trace(e, "PASS: <ESC>");
    EndSequence(e);
    t.LastEscTime = NowMs();
    return Nothing(e);
}

ByteSpan Reject(TEscapeState& e)
{
    if (Flags.DiagnosticsMode.load(std::memory_order_relaxed) == 2)
        Trace(e, "FAIL: <ESC>");
    e.Result = e.EscBuffer;
    EndSequence(e);
    return ResultSpan(e);
}

// The single number with 0 taken as 1.
bool CountParam(const Seq& q, int32_t& n)
{
    if (!CsiSingleNumber(q, n))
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
void ShiftRowRepeated(TScreen& s, int32_t n, int32_t dir)
{
    const int32_t width = ScreenCols - ClampCol(s.CursorCol) + 1;
    const int32_t times = std::min(n, width);
    for (int32_t i = 0; i < times; ++i)
        s.ScrollLine(s.CursorCol, ScreenCols, s.CursorRow, dir);
}

// Inserts (dir -1) or deletes (dir +1) lines at the cursor row, inside the
// scroll region only; bounded like ShiftRowRepeated.
void ScrollLinesRepeated(TScreen& s, int32_t n, int32_t dir)
{
    const int32_t row = s.CursorRow;
    if (row < s.ScrollTop || row > s.ScrollBottom)
        return;
    const int32_t times = std::min(n, s.ScrollBottom - row + 1);
    for (int32_t i = 0; i < times; ++i)
        s.ScrollArea(1, row, ScreenCols, s.ScrollBottom, dir);
}

// Insert and delete of characters and lines: the count n (0 as 1), then the
// repeated shift or scroll in the given direction.
bool Repeat(TScreen& s, const Seq& q, void (*action)(TScreen& s, int32_t n, int32_t dir), int32_t dir)
{
    int32_t n = 0;
    if (!CountParam(q, n))
        return false;
    action(s, n, dir);
    return true;
}

bool CursorUp(TScreen& s, const Seq& q)
{
    int32_t n = 0;
    if (!CountParam(q, n))
        return false;
    const int64_t target = int64_t(s.CursorRow) - n;
    // Above the region the cursor may go up to the screen edge; inside it
    // stops at the region's top.
    MoveToRow(s, s.CursorRow < s.ScrollTop ? target : std::max<int64_t>(target, s.ScrollTop));
    return true;
}

bool CursorDown(TScreen& s, const Seq& q)
{
    int32_t n = 0;
    if (!CountParam(q, n))
        return false;
    const int64_t target = int64_t(s.CursorRow) + n;
    MoveToRow(s, s.CursorRow > s.ScrollBottom ? target : std::min<int64_t>(target, s.ScrollBottom));
    return true;
}

bool CursorRight(TScreen& s, const Seq& q)
{
    int32_t n = 0;
    if (!CountParam(q, n))
        return false;
    MoveToCol(s, int64_t(s.CursorCol) + n);
    return true;
}

bool CursorLeft(TScreen& s, const Seq& q)
{
    int32_t n = 0;
    if (!CountParam(q, n))
        return false;
    MoveToCol(s, int64_t(s.CursorCol) - n);
    return true;
}

// The first parameter is the row, the second the column.
bool CursorPosition(TScreen& s, const Seq& q)
{
    switch (CsiListCount(q)) {
    case 0:
        s.MoveCursor(1, 1);
        return true;
    case 1:
        s.MoveCursor(1, ClampRow(AtLeastOne(CsiListArg(q, 1))));
        return true;
    case 2:
        s.MoveCursor(ClampCol(AtLeastOne(CsiListArg(q, 2))), ClampRow(AtLeastOne(CsiListArg(q, 1))));
        return true;
    default:
        return false;
    }
}

// Bounded by the screen, not by the scroll region.
bool EraseDisplay(TScreen& s, const Seq& q)
{
    int32_t v = 0;
    if (!CsiSingleNumber(q, v))
        return false;
    const int32_t col = s.CursorCol;
    const int32_t row = s.CursorRow;
    switch (v) {
    case 0:
        s.ClearArea(col, row, ScreenCols, row);
        if (row < ScreenRows)
            s.ClearArea(1, row + 1, ScreenCols, ScreenRows);
        return true;
    case 1:
        if (row > 1)
            s.ClearArea(1, 1, ScreenCols, row - 1);
        s.ClearArea(1, row, col, row);
        return true;
    case 2:
        s.ClearArea(1, 1, ScreenCols, ScreenRows);
        return true;
    default:
        return false;
    }
}

bool EraseLine(TScreen& s, const Seq& q)
{
    int32_t v = 0;
    if (!CsiSingleNumber(q, v))
        return false;
    const int32_t col = s.CursorCol;
    const int32_t row = s.CursorRow;
    switch (v) {
    case 0:
        s.ClearArea(col, row, ScreenCols, row);
        return true;
    case 1:
        s.ClearArea(1, row, col, row);
        return true;
    case 2:
        s.ClearArea(1, row, ScreenCols, row);
        return true;
    default:
        return false;
    }
}

bool EraseChars(TScreen& s, const Seq& q)
{
    int32_t n = 0;
    if (!CountParam(q, n))
        return false;
    s.ClearArea(s.CursorCol, s.CursorRow, ClampCol(int64_t(s.CursorCol) + n - 1), s.CursorRow);
    return true;
}

struct MouseModeSwitch {
    int32_t mode; // the private mode's number
    int32_t keepOnSet; // the other field, kept when this one is set
    int32_t value;
    int32_t keepOnReset; // everything but this switch's own four bits
};

constexpr MouseModeSwitch MouseSwitches[] = {
    {9, 0xFF00, 0x0001, 0xFFF0},
    {1000, 0xFF00, 0x0010, 0xFF0F},
    {1006, 0x00FF, 0x0100, 0xF0FF},
    {1015, 0x00FF, 0x1000, 0x0FFF},
};

// One mode per sequence, written exactly as the modes are known: one number,
// no leading zero, no "?" but the leader.
bool OneMode(const Seq& q, int32_t& mode)
{
    if (q.strayMark || q.zeroPadded || q.count != 1 || q.args[0] == Seq::ArgTooLarge)
        return false;
    mode = q.args[0];
    return true;
}

bool SetMode(TTerminalCore& t, const Seq& q, bool set)
{
    int32_t mode = 0;
    if (!OneMode(q, mode))
        return false;
    if (!q.privateMode) {
        if (mode != 4) // IRM: insert mode
            return false;
        t.screen.InsertMode = set;
        return true;
    }
    if (mode == 25) { // DECTCEM: cursor shown
        t.screen.CursorEnabled = set;
        return true;
    }
    int32_t& m = t.escape.MouseMode;
    for (const MouseModeSwitch& s : MouseSwitches) {
        if (mode == s.mode) {
            m = set ? ((m & s.keepOnSet) | s.value) : (m & s.keepOnReset);
            return true;
        }
    }
    return false;
}

void ApplyAttribute(TScreen& s, int32_t v)
{
    if (v == 0)
        s.ResetAttributes();
    else if (v == 1)
        s.FontStyle |= StyleBold;
    else if (v == 2)
        s.Dim = true;
    else if (v == 4)
        s.FontStyle |= StyleUnderline;
    else if (v == 7)
        s.Reverse = true;
    else if (v >= 30 && v <= 37)
        s.Foreground = v - 30;
    else if (v == 39)
        s.Foreground = s.Colours.DefaultForeground;
    else if (v >= 40 && v <= 47)
        s.Background = v - 40;
    else if (v == 49)
        s.Background = s.Colours.DefaultBackground;
    // Every other value is ignored.
}

// No parameter at all is a single 0.
bool Attributes(TScreen& s, const Seq& q)
{
    const int32_t count = CsiListCount(q);
    if (count < 0)
        return false;
    if (count == 0)
        ApplyAttribute(s, 0);
    for (int32_t k = 1; k <= count; ++k)
        ApplyAttribute(s, CsiListArg(q, k));
    return true;
}

void AppendNumber(PString& s, int32_t v)
{
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    s.Append(std::string_view(digits, size_t(r.ptr - digits)));
}

// Only 6, the cursor position report, is understood.
bool StatusReport(TTerminalCore& t, const Seq& q)
{
    int32_t v = 0;
    if (!CsiSingleNumber(q, v) || v != 6)
        return false;
    PString report;
    report.Push(ESC);
    report.Push('[');
    AppendNumber(report, t.screen.CursorRow);
    report.Push(';');
    AppendNumber(report, t.screen.CursorCol);
    report.Push('R');
    t.output.Queue(report.View());
    return true;
}

bool ScrollRegion(TScreen& s, const Seq& q)
{
    const int32_t count = CsiListCount(q);
    if (count == 0) {
        s.ScrollTop = 1;
        s.ScrollBottom = ScreenRows;
    } else if (count == 2) {
        const int32_t p1 = CsiListArg(q, 1);
        const int32_t p2 = CsiListArg(q, 2);
        const int32_t top = p1 < 2 ? 1 : p1;
        const int32_t bottom = p2 > ScreenRows - 1 ? ScreenRows : p2;
        if (top < bottom) {
            s.ScrollTop = top;
            s.ScrollBottom = bottom;
        }
    } else {
        return false;
    }
    s.MoveCursor(1, 1);
    return true;
}

bool ActOnControl(TTerminalCore& t, uint8_t final, const Seq& q)
{
    TScreen& s = t.screen;
    switch (final) {
    case '@': // ICH: insert blanks
        return Repeat(s, q, ShiftRowRepeated, +1);
    case 'A': // CUU: cursor up
        return CursorUp(s, q);
    case 'B': // CUD: cursor down
        return CursorDown(s, q);
    case 'C': // CUF: cursor right
        return CursorRight(s, q);
    case 'D': // CUB: cursor left
        return CursorLeft(s, q);
    case 'H': // CUP: cursor position
    case 'f': // HVP: the same
        return CursorPosition(s, q);
    case 'J': // ED: erase in display
        return EraseDisplay(s, q);
    case 'K': // EL: erase in line
        return EraseLine(s, q);
    case 'L': // IL: insert lines
        return Repeat(s, q, ScrollLinesRepeated, -1);
    case 'M': // DL: delete lines
        return Repeat(s, q, ScrollLinesRepeated, +1);
    case 'P': // DCH: delete characters
        return Repeat(s, q, ShiftRowRepeated, -1);
    case 'X': // ECH: erase characters
        return EraseChars(s, q);
    case 'h': // SM / DECSET: set a mode
        return SetMode(t, q, true);
    case 'l': // RM / DECRST: reset a mode
        return SetMode(t, q, false);
    case 'm': // SGR: character attributes
        return Attributes(s, q);
    case 'n': // DSR: device status report (CPR answer)
        return StatusReport(t, q);
    case 'r': // DECSTBM: scroll region
        return ScrollRegion(s, q);
    default:
        return false;
    }
}

void SaveCursor(TTerminalCore& t)
{
    const TScreen& s = t.screen;
    t.escape.SavedCursor = {s.CursorCol, s.CursorRow, s.Foreground, s.Background, s.FontStyle, s.Dim, s.Reverse};
}

void RestoreCursor(TTerminalCore& t)
{
    TScreen& s = t.screen;
    TSavedCursor& saved = t.escape.SavedCursor;
    if (saved.col < 1 || saved.row < 1)
        return;
    s.MoveCursor(ClampCol(saved.col), ClampRow(saved.row));
    s.Foreground = saved.foreground;
    s.Background = saved.background;
    s.FontStyle = saved.fontStyle;
    s.Dim = saved.dim;
    s.Reverse = saved.reverse;
    saved.col = -1;
    saved.row = -1;
}

void ScrollRegionBy(TScreen& s, int32_t dir)
{
    s.ScrollArea(1, s.ScrollTop, ScreenCols, s.ScrollBottom, dir);
}

void Index(TScreen& s)
{
    if (s.CursorRow < s.ScrollBottom)
        MoveToRow(s, int64_t(s.CursorRow) + 1);
    else
        ScrollRegionBy(s, +1);
}

void NextLine(TScreen& s)
{
    if (s.CursorRow < s.ScrollBottom) {
        s.MoveCursor(1, ClampRow(int64_t(s.CursorRow) + 1));
    } else {
        ScrollRegionBy(s, +1);
        s.MoveCursor(1, -1);
    }
}

void ReverseIndex(TScreen& s)
{
    if (s.CursorRow > s.ScrollTop)
        MoveToRow(s, int64_t(s.CursorRow) - 1);
    else
        ScrollRegionBy(s, -1);
}

bool ActOnTwoChar(TTerminalCore& t, uint8_t b)
{
    switch (b) {
    case '7': // DECSC: save cursor and attributes
        SaveCursor(t);
        return true;
    case '8': // DECRC: restore them
        RestoreCursor(t);
        return true;
    case 'D': // IND: index
        Index(t.screen);
        return true;
    case 'E': // NEL: next line
        NextLine(t.screen);
        return true;
    case 'M': // RI: reverse index
        ReverseIndex(t.screen);
        return true;
    default:
        return false;
    }
}

// Called with the byte just appended to a control sequence (ESC "[" ...):
// the "[" starts the parameters, parameter bytes are parsed as they come,
// anything else is the final byte.
ByteSpan ControlSequenceByte(TTerminalCore& t, uint8_t b)
{
    TEscapeState& e = t.escape;
    if (e.EscBuffer.len == 2) {
        e.Sequence.Clear();
        return Nothing(e);
    }
    if (IsParamChar(b)) {
        e.Sequence.Add(b);
        return Nothing(e);
    }
    return ActOnControl(t, b, e.Sequence) ? Accept(t) : Reject(e);
}

} // namespace

void TControlSequence::Add(uint8_t b)
{
    if (b == '?') {
        // Only the very first byte may be the private-mode leader.
        if (count == 0 && !privateMode && !strayMark)
            privateMode = true;
        else
            strayMark = true;
        return;
    }
    if (count == 0 || b == ';') {
        // The first byte of the text starts parameter 1; ";" starts the next.
        if (count == 0)
            args[count++] = Seq::ArgMissing;
        if (b == ';') {
            if (count < MaxArgs)
                args[count] = Seq::ArgMissing;
            ++count;
            return;
        }
    }
    if (count > MaxArgs)
        return;
    int32_t& a = args[count - 1];
    const int32_t digit = b - '0';
    if (a == 0)
        zeroPadded = true;
    if (a == Seq::ArgMissing)
        a = digit;
    else if (a != Seq::ArgTooLarge)
        a = int64_t(a) * 10 + digit > INT32_MAX ? Seq::ArgTooLarge : a * 10 + digit;
}

TControlSequence ParseControlSequence(std::string_view params)
{
    TControlSequence q;
    q.Clear();
    for (char c : params)
        q.Add(uint8_t(c));
    return q;
}

bool CsiSingleNumber(const TControlSequence& q, int32_t& value)
{
    if (q.privateMode || q.strayMark || q.count > 1)
        return false;
    if (q.count == 0) {
        value = 0;
        return true;
    }
    if (q.args[0] == Seq::ArgTooLarge)
        return false;
    value = q.args[0];
    return true;
}

int32_t CsiListCount(const TControlSequence& q)
{
    return q.privateMode || q.strayMark ? -1 : q.count;
}

int32_t CsiListArg(const TControlSequence& q, int32_t k)
{
    if (k < 1 || k > q.count || k > Seq::MaxArgs)
        return 0;
    const int32_t a = q.args[k - 1];
    return a < 0 ? 0 : a;
}

ByteSpan FeedEscapeByte(TTerminalCore& t, uint8_t b)
{
    if (t.console.enabled)
        return FeedConsoleByte(t, b);
    TEscapeState& e = t.escape;
    if (b == ESC)
        e.EscActive = true;
    if (!e.EscActive) {
        e.Result.len = 1;
        e.Result.data[0] = b;
        return ResultSpan(e);
    }
    // A second ESC is appended like any other byte and rejects the pending
    // sequence; it does not start a new one.
    e.EscBuffer.Push(b);
    const int n = e.EscBuffer.len;
    if (n == 1)
        return Nothing(e);
    if (n >= EscLimit)
        return Reject(e);
    if (e.EscBuffer.data[1] == '[')
        return ControlSequenceByte(t, b);
    return ActOnTwoChar(t, b) ? Accept(t) : Reject(e);
}

bool ActOnControlSequence(TTerminalCore& t, uint8_t final, const TControlSequence& q)
{
    return ActOnControl(t, final, q);
}

bool ActOnEscape(TTerminalCore& t, uint8_t b)
{
    return ActOnTwoChar(t, b);
}

bool SetKnownMode(TTerminalCore& t, bool privateMode, int32_t mode, bool set)
{
    TControlSequence q;
    q.Clear();
    q.privateMode = privateMode;
    q.count = 1;
    q.args[0] = mode;
    return SetMode(t, q, set);
}

void ApplyAttributeValue(TScreen& s, int32_t v)
{
    ApplyAttribute(s, v);
}
