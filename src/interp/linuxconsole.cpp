#include "interp/linuxconsole.h"

#include "base/clock.h"
#include "base/flags.h"
#include "interp/terminal.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr uint8_t BEL = 0x07;
constexpr uint8_t SO = 0x0E;
constexpr uint8_t SI = 0x0F;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;

// A terminal of the VT220 family (conformance level 2) with none of the
// extensions a VT220 may list (132 columns, printer, selective erase, soft
// fonts, user-defined keys, national sets): this terminal has none of them.
constexpr std::string_view PrimaryAttributes = "\x1b[?62c";
// A VT220 (1), firmware version 10, no ROM cartridge (0).
constexpr std::string_view SecondaryAttributes = "\x1b[>1;10;0c";

// After a screenful and a row more of one repeated character every cell it
// can reach holds it; from then on each further row's worth of repeats
// leaves the same screen and cursor column, so a huge count is cut to this
// plus the rest of a row.
constexpr int32_t FilledAfter = ScreenCols * (ScreenRows + 1);

using Seq = TControlSequence;

ByteSpan Pass(TTerminalCore& t, uint8_t b)
{
    PString& r = t.escape.Result;
    r.len = 1;
    r.data[0] = b;
    return {r.data, r.len};
}

ByteSpan Nothing(TTerminalCore& t)
{
    t.escape.Result.Clear();
    return {t.escape.Result.data, 0};
}

void Enter(TTerminalCore& t, TConsoleParse state)
{
    t.console.seq.state = state;
    // The dispatcher takes its shortcut for plain text only while no
    // sequence is open.
    t.escape.EscActive = state != TConsoleParse::Ground;
}

// Diagnostics mode 2 traces every sequence as the default terminal does:
// PASS for one understood, FAIL for one consumed without effect (unknown,
// malformed, cancelled, a string).
void Trace(const TConsoleSequence& q, bool understood)
{
    if (Flags.DiagnosticsMode.load(std::memory_order_relaxed) != 2 || q.text.len == 0)
        return;
    std::fputs(understood ? "PASS: <ESC>" : "FAIL: <ESC>", stdout);
    std::fwrite(q.text.data + 1, 1, size_t(q.text.len - 1), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A sequence ends, understood or not: back to text. The paste engine paces
// carefully while the device sends sequences, known or not.
ByteSpan Finish(TTerminalCore& t, bool understood)
{
    Trace(t.console.seq, understood);
    Enter(t, TConsoleParse::Ground);
    t.LastEscTime = NowMs();
    return Nothing(t);
}

void StartEscape(TTerminalCore& t)
{
    TConsoleSequence& q = t.console.seq;
    q.leader = 0;
    q.intermediate = 0;
    q.malformed = false;
    q.oscString = false;
    q.text.Clear();
    q.text.Push(ESC);
    Enter(t, TConsoleParse::Escape);
}

bool IsC0(uint8_t b)
{
    return b < 0x20;
}

bool IsIntermediate(uint8_t b)
{
    return b >= 0x20 && b <= 0x2F;
}

// Bytes that interrupt any sequence as on a VT terminal: ESC starts a new
// one, CAN and SUB cancel it, other C0 controls act and the sequence goes
// on, DEL is ignored. Returns false for every other byte.
bool Interrupting(TTerminalCore& t, uint8_t b, ByteSpan& out)
{
    if (b == ESC) {
        Trace(t.console.seq, false);
        t.LastEscTime = NowMs();
        StartEscape(t);
        out = Nothing(t);
        return true;
    }
    if (b == CAN || b == SUB) {
        out = Finish(t, false);
        return true;
    }
    if (IsC0(b)) {
        out = Pass(t, b);
        return true;
    }
    if (b == DEL) {
        out = Nothing(t);
        return true;
    }
    return false;
}

int32_t ArgOr(const Seq& q, int32_t k, int32_t fallback)
{
    const int32_t v = CsiListArg(q, k);
    return v < 1 ? fallback : v;
}

int32_t Clamped(int64_t v, int32_t last)
{
    return int32_t(std::clamp<int64_t>(v, 1, last));
}

// ESC [ ? ... h / l: every mode of the list, the unknown ones ignored.
bool SetPrivateModes(TTerminalCore& t, const Seq& q, bool set)
{
    bool known = q.count > 0;
    for (int32_t k = 1; k <= std::min(q.count, Seq::MaxArgs); ++k) {
        const int32_t mode = CsiListArg(q, k);
        if (mode == 1)
            t.console.modes.cursorKeys = set;
        else if (mode == 7)
            t.screen.AutoWrap = set;
        else if (mode == 2004)
            t.console.modes.bracketedPaste = set;
        else
            known = SetKnownMode(t, true, mode, set) && known;
    }
    return known;
}

// ESC [ ... h / l: the ANSI modes of the list; only insert mode is known.
bool SetAnsiModes(TTerminalCore& t, const Seq& q, bool set)
{
    bool known = q.count > 0;
    for (int32_t k = 1; k <= std::min(q.count, Seq::MaxArgs); ++k)
        known = SetKnownMode(t, false, CsiListArg(q, k), set) && known;
    return known;
}

// SGR values beyond the default ones: the ends of bold/dim, underline and
// reverse; blink and concealed are not shown, so their ends change nothing.
// Returns false for a value the default terminal handles.
bool ConsoleAttribute(TScreen& s, int32_t v)
{
    switch (v) {
    case 21: // doubly underlined (ECMA-48; Linux since 4.17), drawn single
        s.FontStyle |= StyleUnderline;
        return true;
    case 22: // neither bold nor dim
        s.FontStyle &= uint8_t(~StyleBold);
        s.Dim = false;
        return true;
    case 24:
        s.FontStyle &= uint8_t(~StyleUnderline);
        return true;
    case 27:
        s.Reverse = false;
        return true;
    case 25: // not blinking
    case 28: // not concealed
        return true;
    default:
        return false;
    }
}

// How many list entries a value takes with it: 38 / 48 with 5;n or 2;r;g;b.
int32_t ColourArgsToSkip(const Seq& q, int32_t k)
{
    const int32_t v = CsiListArg(q, k);
    if (v != 38 && v != 48)
        return 0;
    const int32_t kind = CsiListArg(q, k + 1);
    return kind == 5 ? 2 : kind == 2 ? 4 : 0;
}

void Attributes(TScreen& s, const Seq& q)
{
    if (q.count == 0)
        ApplyAttributeValue(s, 0);
    for (int32_t k = 1; k <= std::min(q.count, Seq::MaxArgs); ++k) {
        const int32_t v = CsiListArg(q, k);
        const int32_t skip = ColourArgsToSkip(q, k);
        if (skip > 0)
            k += skip;
        else if (!ConsoleAttribute(s, v))
            ApplyAttributeValue(s, v);
    }
}

void Repeat(TScreen& s, const Seq& q)
{
    const uint8_t ch = s.LastChar;
    if (ch < 0x20)
        return;
    int32_t n = ArgOr(q, 1, 1);
    if (n > FilledAfter)
        n = FilledAfter + (n - FilledAfter) % ScreenCols;
    for (int32_t i = 0; i < n; ++i)
        s.PutChar(ch);
}

// CNL / CPL: as CUD / CUU, then to the first column.
void LineMotion(TTerminalCore& t, const Seq& q, uint8_t motion)
{
    Seq one = q;
    one.count = 1;
    one.args[0] = ArgOr(q, 1, 1);
    ActOnControlSequence(t, motion, one);
    t.screen.MoveCursor(1, -1);
}

// Sequences without a leader that only the console knows: whether it acted
// (understood); nullopt for the finals it leaves to the default terminal.
std::optional<bool> ConsoleControl(TTerminalCore& t, uint8_t final, const Seq& q)
{
    TScreen& s = t.screen;
    switch (final) {
    case 'G': // CHA: cursor to column
    case '`': // HPA: the same
        s.MoveCursor(Clamped(ArgOr(q, 1, 1), ScreenCols), -1);
        return true;
    case 'd': // VPA: cursor to row
        s.MoveCursor(-1, Clamped(ArgOr(q, 1, 1), ScreenRows));
        return true;
    case 'E': // CNL: next line
        LineMotion(t, q, 'B');
        return true;
    case 'F': // CPL: preceding line
        LineMotion(t, q, 'A');
        return true;
    case 'b': // REP: repeat the last character
        Repeat(s, q);
        return true;
    case 'c': // DA: device attributes
        if (CsiListArg(q, 1) != 0)
            return false;
        t.output.Queue(PrimaryAttributes);
        return true;
    case 'm': // SGR
        Attributes(s, q);
        return true;
    case 'h': // SM
    case 'l': // RM
        return SetAnsiModes(t, q, final == 'h');
    default:
        return std::nullopt;
    }
}

// Whether the sequence was understood.
bool ActOnCsi(TTerminalCore& t, uint8_t final)
{
    const TConsoleSequence& c = t.console.seq;
    if (c.malformed || c.intermediate != 0)
        return false;
    if (c.leader == '>') {
        if (final != 'c' || CsiListArg(c.params, 1) != 0)
            return false;
        t.output.Queue(SecondaryAttributes); // secondary DA
        return true;
    }
    if (c.leader == '?') {
        if (final == 'h' || final == 'l')
            return SetPrivateModes(t, c.params, final == 'h');
        return ActOnControlSequence(t, final, c.params);
    }
    if (c.leader != 0)
        return false;
    if (const std::optional<bool> done = ConsoleControl(t, final, c.params))
        return *done;
    return ActOnControlSequence(t, final, c.params);
}

ByteSpan CsiByte(TTerminalCore& t, uint8_t b)
{
    TConsoleSequence& c = t.console.seq;
    if (b >= 0x30 && b <= 0x3F) {
        const bool first = c.params.count == 0 && c.leader == 0;
        if (c.intermediate != 0 || b == ':')
            c.malformed = true;
        else if (b >= 0x3C && first)
            c.leader = b;
        else if (b >= 0x3C)
            c.malformed = true;
        // "?" marks the parameters private, as the known actions expect.
        if (!c.malformed && (b <= ';' || c.leader == '?'))
            c.params.Add(b);
        return Nothing(t);
    }
    if (IsIntermediate(b)) {
        if (c.intermediate == 0)
            c.intermediate = b;
        return Nothing(t);
    }
    return Finish(t, b >= 0x40 && b <= 0x7E && ActOnCsi(t, b));
}

// ESC ( X and ESC ) X: the line-drawing set ("0") or ASCII (anything else).
// False for the other designations, which are consumed.
bool Designate(TTerminalCore& t, uint8_t intermediate, uint8_t final)
{
    TConsoleModes& m = t.console.modes;
    if (intermediate == '(')
        m.g0Graphics = final == '0';
    else if (intermediate == ')')
        m.g1Graphics = final == '0';
    else
        return false;
    return true;
}

void StartString(TTerminalCore& t, bool osc)
{
    t.console.seq.oscString = osc;
    Enter(t, TConsoleParse::String);
}

// ESC 7 and ESC 8 save and restore the character sets with the cursor, as
// on a VT220 (ESC 8 with nothing saved gives ASCII).
void SaveOrRestoreCharsets(TLinuxConsole& c, uint8_t b)
{
    TConsoleModes& m = c.modes;
    if (b == '7') {
        c.saved = {m.g0Graphics, m.g1Graphics, m.shiftOut};
    } else if (b == '8') {
        m.g0Graphics = c.saved.g0Graphics;
        m.g1Graphics = c.saved.g1Graphics;
        m.shiftOut = c.saved.shiftOut;
    }
}

ByteSpan EscapeByte(TTerminalCore& t, uint8_t b)
{
    switch (b) {
    case '[':
        t.console.seq.params.Clear();
        Enter(t, TConsoleParse::Csi);
        return Nothing(t);
    case ']': // OSC
        StartString(t, true);
        return Nothing(t);
    case 'P': // DCS
    case 'X': // SOS
    case '^': // PM
    case '_': // APC
        StartString(t, false);
        return Nothing(t);
    default:
        break;
    }
    if (IsIntermediate(b)) {
        t.console.seq.intermediate = b;
        Enter(t, TConsoleParse::EscIntermediate);
        return Nothing(t);
    }
    if (b == 'c') {
        // RIS ("reset", "tput reset"): the whole terminal to its start, the
        // screen blank; the mode stays on.
        TConsoleSequence seq = t.console.seq; // for the trace
        ResetScreenAndInterpreters(t);
        t.console.seq = seq;
        return Finish(t, true);
    }
    SaveOrRestoreCharsets(t.console, b);
    // The known two-character sequences act; ESC = and ESC > (keypad modes)
    // and ESC \ (the end of a string) are understood and do nothing here;
    // every other final is consumed.
    const bool understood = ActOnEscape(t, b) || b == '=' || b == '>' || b == '\\';
    return Finish(t, understood);
}

ByteSpan StringByte(TTerminalCore& t, uint8_t b)
{
    if (b == ESC) {
        // Usually ESC \ (ST), which the escape state then consumes.
        Trace(t.console.seq, false);
        StartEscape(t);
        return Nothing(t);
    }
    if (b == CAN || b == SUB || (b == BEL && t.console.seq.oscString))
        return Finish(t, false);
    return Nothing(t);
}

uint8_t TranslateText(const TConsoleModes& m, uint8_t b)
{
    const bool graphics = m.shiftOut ? m.g1Graphics : m.g0Graphics;
    return graphics ? SpecialGraphicsByte(b) : b;
}

ByteSpan GroundByte(TTerminalCore& t, uint8_t b)
{
    TConsoleModes& m = t.console.modes;
    if (b == ESC) {
        StartEscape(t);
        return Nothing(t);
    }
    if (b == SO || b == SI) {
        m.shiftOut = b == SO;
        return Nothing(t);
    }
    if (b == DEL) // a VT220 ignores it; the default terminal draws it
        return Nothing(t);
    return Pass(t, TranslateText(m, b));
}

} // namespace

uint8_t SpecialGraphicsByte(uint8_t b)
{
    // 0x5F..0x7E of the VT100 line-drawing set in code page 437, 0 where it
    // has no such glyph (the byte then stays as it is): blank, diamond (as a
    // small square), checkerboard, four control pictures, degree, plus-minus,
    // two more pictures, the corners and the crossing, five scan lines (all
    // as the middle one), tees, vertical line, less/greater or equal, pi,
    // not equal, pound and centred dot.
    static constexpr uint8_t Glyphs[32] = {
        0x20, 0xFE, 0xB1, 0,    0,    0,    0,    0xF8, 0xF1, 0,    0,    0xD9, 0xBF, 0xDA, 0xC0, 0xC5,
        0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC3, 0xB4, 0xC1, 0xC2, 0xB3, 0xF3, 0xF2, 0xE3, 0,    0x9C, 0xFA,
    };
    if (b < 0x5F || b > 0x7E)
        return b;
    const uint8_t g = Glyphs[b - 0x5F];
    return g == 0 ? b : g;
}

std::string_view LinuxConsoleTitleSuffix(const TTerminalCore& t)
{
    return t.console.enabled ? " (Linux console)" : "";
}

ByteSpan FeedConsoleByte(TTerminalCore& t, uint8_t b)
{
    const TConsoleParse state = t.console.seq.state;
    if (state == TConsoleParse::Ground)
        return GroundByte(t, b);
    if (b != ESC)
        t.console.seq.text.Push(b); // for the trace; a long one is cut at 255 bytes
    if (state == TConsoleParse::String)
        return StringByte(t, b);
    ByteSpan out;
    if (Interrupting(t, b, out))
        return out;
    if (b > DEL) {
        // Not part of any 7-bit sequence: the sequence ends and the byte is
        // text.
        Finish(t, false);
        return Pass(t, b);
    }
    switch (state) {
    case TConsoleParse::Escape:
        return EscapeByte(t, b);
    case TConsoleParse::EscIntermediate:
        if (IsIntermediate(b))
            return Nothing(t);
        return Finish(t, Designate(t, t.console.seq.intermediate, b));
    default:
        return CsiByte(t, b);
    }
}

void ResetConsoleModes(TLinuxConsole& c)
{
    c.modes = TConsoleModes{};
    c.saved = TConsoleCharsets{};
    c.seq.state = TConsoleParse::Ground;
}

std::string_view CursorKeyBytes(const TTerminalCore& t, std::string_view bytes)
{
    static constexpr std::string_view Normal[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"};
    static constexpr std::string_view Application[] = {"\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD"};
    if (!t.console.enabled || !t.console.modes.cursorKeys)
        return bytes;
    for (size_t i = 0; i < std::size(Normal); ++i)
        if (bytes == Normal[i])
            return Application[i];
    return bytes;
}

std::string_view PasteOpening(const TTerminalCore& t)
{
    return t.console.enabled && t.console.modes.bracketedPaste ? "\x1b[200~" : "";
}

std::string_view PasteClosing(const TTerminalCore& t)
{
    return t.console.enabled && t.console.modes.bracketedPaste ? "\x1b[201~" : "";
}
