#include "interp/gfxcommand.h"

#include "base/flags.h"
#include "interp/gfxlayer.h"
#include "interp/terminal.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

namespace {
constexpr uint8_t DLE = 0x10;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr char TAB = '\t';
// Longest command, DLE and CR included.
constexpr int MaxCommand = 250;

// The command text with every separator turned into one TAB, runs of
// separators collapsed and none at either end.
struct WorkText {
    char data[255];
    int len = 0;
    std::string_view View() const { return {data, size_t(len)}; }
};

bool IsSeparator(uint8_t b)
{
    return b < 33 || b == ',' || b == ';';
}

WorkText Normalised(const PString& command)
{
    WorkText w;
    for (int i = 0; i < command.len; ++i) {
        const char c = IsSeparator(command.data[i]) ? TAB : char(command.data[i]);
        if (c == TAB && (w.len == 0 || w.data[w.len - 1] == TAB))
            continue;
        w.data[w.len++] = c;
    }
    if (w.len > 0 && w.data[w.len - 1] == TAB)
        --w.len;
    return w;
}

// Splits off the keyword. A sign before the first separator ends it too, but
// only when there is such a separator. An empty keyword is left empty.
void SplitKeyword(std::string_view w, std::string& keyword, std::string_view& rest)
{
    const size_t tab = w.find(TAB);
    if (tab == std::string_view::npos) {
        keyword.assign(w);
        rest = {};
        return;
    }
    size_t p = tab;
    p = std::min(p, w.find('-'));
    p = std::min(p, w.find('+'));
    keyword.assign(w.substr(0, p));
    std::transform(keyword.begin(), keyword.end(), keyword.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    });
    rest = w.substr(w[p] == TAB ? p + 1 : p);
}

// The size report: the layer's width and height, a comma and a blank
// between them, and CR.
void SizeReport(TTerminalCore& t)
{
    const std::string report =
        std::to_string(t.screen.PixelWidth()) + ", " + std::to_string(t.screen.PixelHeight()) + "\r";
    t.output.Queue(report);
}

// One graphics command: its keyword, its letter, how many parameters it
// takes and what it does with them.
struct TGfxCommand {
    const char* keyword; // nullptr: only the letter names it
    char letter;
    int params;
    void (*action)(TTerminalCore& t, const int32_t* p);
};

constexpr TGfxCommand GfxCommands[] = {
    {"CLEAR", 'C', 4, [](TTerminalCore& t, const int32_t* p) { GfxClearRect(t.gfx, p[0], p[1], p[2], p[3]); }},
    {"INK", 'I', 4, [](TTerminalCore& t, const int32_t* p) { GfxInk(t.gfx, p[0], p[1], p[2], p[3]); }},
    {"LINE", 'L', 4, [](TTerminalCore& t, const int32_t* p) { GfxLine(t.gfx, p[0], p[1], p[2], p[3]); }},
    {"PLOT", 'P', 2, [](TTerminalCore& t, const int32_t* p) { GfxPlot(t.gfx, p[0], p[1]); }},
    {"ARC", 'A', 6, [](TTerminalCore& t, const int32_t* p) { GfxArc(t.gfx, p[0], p[1], p[2], p[3], p[4], p[5]); }},
    {"FILL", 'F', 2, [](TTerminalCore& t, const int32_t* p) { GfxFill(t.gfx, p[0], p[1]); }},
    {"MOVETO", 'M', 2, [](TTerminalCore& t, const int32_t* p) { GfxMoveTo(t.gfx, p[0], p[1]); }},
    {"DRAWTO", 'D', 2, [](TTerminalCore& t, const int32_t* p) { GfxDrawTo(t.gfx, p[0], p[1]); }},
    {"SCROLL", 'S', 6, [](TTerminalCore& t, const int32_t* p) { GfxScroll(t.gfx, p[0], p[1], p[2], p[3], p[4], p[5]); }},
    {nullptr, '?', 0, [](TTerminalCore& t, const int32_t*) { SizeReport(t); }},
};

// The command a keyword names: a single character is taken as the letter,
// anything longer must be one of the words. nullptr when it names none.
const TGfxCommand* FindCommand(const std::string& keyword)
{
    for (const TGfxCommand& c : GfxCommands) {
        const bool named = keyword.size() == 1 ? keyword[0] == c.letter : c.keyword && keyword == c.keyword;
        if (named)
            return &c;
    }
    return nullptr;
}

bool ParseParameters(std::string_view rest, int count, int32_t p[6])
{
    for (int k = 0; k < count; ++k) {
        const size_t tab = rest.find(TAB);
        const std::string_view text = rest.substr(0, tab);
        rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
        if (!GfxDecimalParam(text, p[k]))
            return false;
    }
    return true;
}

// Parses and carries out the collected command; false when it is rejected
// (then nothing has been drawn).
bool Execute(TTerminalCore& t)
{
    const WorkText w = Normalised(t.graphics.GfxBuffer);
    if (w.len == 0)
        return false;
    std::string keyword;
    std::string_view rest;
    SplitKeyword(w.View(), keyword, rest);
    const TGfxCommand* command = FindCommand(keyword);
    int32_t p[6] = {};
    if (!command || !ParseParameters(rest, command->params, p))
        return false;
    command->action(t, p);
    return true;
}

// "PASS: <DLE>" or "FAIL: <DLE>" and the command between its first and last
// byte.
void Trace(const TGfxInterpreter& g, const char* verdict)
{
    if (Flags.DiagnosticsMode.load() != 2)
        return;
    std::fputs(verdict, stdout);
    if (g.GfxBuffer.len > 2)
        std::fwrite(g.GfxBuffer.data + 1, 1, size_t(g.GfxBuffer.len - 2), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ByteSpan Nothing(const TGfxInterpreter& g)
{
    return {&g.PassedByte, 0};
}

void EndCommand(TGfxInterpreter& g)
{
    g.GfxBuffer.Clear();
    g.GfxActive = false;
}

ByteSpan Finish(TTerminalCore& t)
{
    TGfxInterpreter& g = t.graphics;
    GfxShowLayer(t.gfx);
    Trace(g, "PASS: <DLE>");
    EndCommand(g);
    g.SwallowLineFeed = true;
    return Nothing(g);
}

ByteSpan Reject(TGfxInterpreter& g)
{
    Trace(g, "FAIL: <DLE>");
    g.Rejected = g.GfxBuffer;
    EndCommand(g);
    return {g.Rejected.data, g.Rejected.len};
}

// Digits of a decimal mantissa without leading zeros, and where the decimal
// point falls: the value is 0.<digits> times ten to the power point.
struct Decimal {
    char digits[255];
    int count = 0;
    int64_t point = 0;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of digits into d; returns how many there were.
size_t ReadDigits(std::string_view t, size_t& i, Decimal& d, bool integerPart)
{
    const size_t start = i;
    for (; i < t.size() && IsDigit(t[i]); ++i) {
        if (d.count == 0 && t[i] == '0') {
            if (!integerPart)
                --d.point;
            continue;
        }
        // Only the first 19 digits before the point can matter.
        if (d.count < int(sizeof d.digits))
            d.digits[d.count++] = t[i];
        if (integerPart)
            ++d.point;
    }
    return i - start;
}

// An exponent's value, held within a bound far beyond anything that can
// still give a number in range.
bool ReadExponent(std::string_view t, size_t& i, int64_t& e)
{
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    const size_t start = i;
    for (; i < t.size() && IsDigit(t[i]); ++i)
        e = std::min<int64_t>(e * 10 + (t[i] - '0'), 1000000);
    if (negative)
        e = -e;
    return i > start;
}
}

bool GfxDecimalParam(std::string_view text, int32_t& value)
{
    return GfxDecimalParamWith(text, std::localeconv()->decimal_point, value);
}

bool GfxDecimalParamWith(std::string_view t, std::string_view separator, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    Decimal d;
    size_t digits = ReadDigits(t, i, d, true);
    if (!separator.empty() && t.substr(i).starts_with(separator)) {
        i += separator.size();
        digits += ReadDigits(t, i, d, false);
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        int64_t e = 0;
        if (!ReadExponent(t, ++i, e))
            return false;
        d.point += e;
    }
    if (i != t.size())
        return false;
    // Truncation toward zero keeps the digits before the point; more than 19
    // of them is at least 10^19, beyond the 64-bit range.
    if (d.count == 0 || d.point <= 0) {
        value = 0;
        return true;
    }
    if (d.point > 19)
        return false;
    uint64_t magnitude = 0;
    for (int64_t k = 0; k < d.point; ++k)
        magnitude = magnitude * 10 + uint64_t(k < d.count ? d.digits[k] - '0' : 0);
    const uint64_t limit = negative ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
    if (magnitude > limit)
        return false;
    const uint64_t bits = negative ? uint64_t(0) - magnitude : magnitude;
    value = int32_t(uint32_t(bits & 0xFFFFFFFFu));
    return true;
}

ByteSpan FeedGraphicsByte(TTerminalCore& t, uint8_t ch)
{
    TGfxInterpreter& g = t.graphics;
    if (g.SwallowLineFeed && ch == LF)
        return Nothing(g);
    g.SwallowLineFeed = false;
    if (ch == DLE)
        g.GfxActive = true;
    if (!g.GfxActive) {
        g.PassedByte = ch;
        return {&g.PassedByte, 1};
    }
    g.GfxBuffer.Push(ch);
    if (g.GfxBuffer.len > MaxCommand)
        return Reject(g);
    if (g.GfxBuffer.data[0] != DLE || g.GfxBuffer.data[g.GfxBuffer.len - 1] != CR)
        return Nothing(g);
    return Execute(t) ? Finish(t) : Reject(g);
}
