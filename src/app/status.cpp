/*
 * Formats the status strip. Small pure functions turn raw values into each label's caption and
 * colour. StatusInputsNow collects those values from the terminal and the shared Link state, and
 * StatusStripOf combines them with StatusVisibility into one entry per slot. AgeShown and
 * MsToNextAgeStep round ages to the step the label displays, so inputs can be compared and the
 * next change scheduled. While the serial thread is stalled, both ages count from its heartbeat
 * instead of from the last receive and send.
 */
#include "app/status.h"

#include "base/clock.h"
#include "base/messages.h"
#include "colour/colourvalue.h"
#include "input/keyboard.h"
#include "input/paste.h"
#include "input/terminal.h"
#include "interp/escape.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/serialthread.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// printf's "%.2d" and "%.2X": at least two digits, zeros after the sign,
// capital hex digits.
void AppendTwoDigits(std::string& out, int64_t value, int base)
{
    // Holds any int64_t; the longest is 20 characters, in base 10 with a sign.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    const char* p = digits;
    if (*p == '-')
        out += *p++;
    // A single digit gets one leading zero: 5 becomes 05, -5 becomes -05, and 10 stays 10.
    if (end - p < 2)
        out += '0';
    // to_chars writes lower-case hex digits, hence toupper.
    for (; p != end; ++p)
        out += char(std::toupper(static_cast<unsigned char>(*p)));
}

} // namespace

std::string CursorLabelText(uint8_t lastChar, int32_t row, int32_t col, uint8_t keyCode)
{
    // Built without printf: while data streams the cursor moves on every paint.
    std::string t;
    t.reserve(40);
    AppendTwoDigits(t, lastChar, 16);
    t += " row=";
    AppendTwoDigits(t, row, 10);
    t += " col=";
    AppendTwoDigits(t, col, 10);
    t += " key=";
    AppendTwoDigits(t, keyCode, 16);
    // The key field is written last, so an ending FF can only be key 0xFF, which shows as a
    // backslash and n.
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "FF") == 0)
        t.replace(t.size() - 2, 2, "\\n");
    return t;
}

std::string AgeLabelText(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    // Five digits with leading zeros keep tenths only: 1234 ms gives 01234, shown as 01.2s; the
    // last two digits are cut off.
    if (ms < 60000) {
        std::string t = FormatText("%.5d", int(ms));
        return t.substr(0, 2) + "." + t.substr(2, 1) + "s";
    }
    if (ms < 3600000) {
        // Minutes, then the remainder in five digits whose first two are whole seconds: 125000 ms
        // gives 02 and 05000, shown as 02:05.
        std::string t = FormatText("%.2d%.5d", int(ms / 60000), int(ms % 60000));
        return t.substr(0, 2) + ":" + t.substr(2, 2);
    }
    return " >1h ";
}

namespace {
// The step the label of an age of ms counts in: tenths of a second for the
// first minute, then seconds; 0 from the hour on, when it shows " >1h ".
int64_t AgeStepMs(int64_t ms)
{
    if (ms < 60000)
        return 100;
    return ms < 3600000 ? 1000 : 0;
}
}

int64_t AgeShown(int64_t ms)
{
    if (ms < 0)
        return 0;
    const int64_t step = AgeStepMs(ms);
    // Rounds down to the label's step, e.g. 1234 gives 1200 and 61500 gives 61000. Every age from
    // an hour on shows the same text, so all of them map to 3600000.
    return step ? ms - ms % step : 3600000;
}

int64_t MsToNextAgeStep(int64_t ms)
{
    // A future stamp shows 00.0s until its age reaches 100 ms: -50 gives 150.
    if (ms < 0)
        return 100 - ms;
    const int64_t step = AgeStepMs(ms);
    // From the hour on the label never changes again, hence INT64_MAX.
    return step ? step - ms % step : INT64_MAX;
}

uint32_t AgeLabelColour(bool serialStalled, bool stuckInCall)
{
    if (!serialStalled)
        return clNone;
    return stuckInCall ? clYellow : clLime;
}

std::string FillLabelText(int percent)
{
    // Clamped to 0..99 so the caption keeps two digits: 100 shows as 99%.
    percent = percent < 0 ? 0 : (percent > 99 ? 99 : percent);
    return FormatText("%.2d%%", percent);
}

uint32_t FillLabelColour(int percent)
{
    if (percent < 10)
        return clGray;
    if (percent < 40)
        return clAqua;
    if (percent < 70)
        return clYellow;
    return clRed;
}

uint32_t LinkLabelColour(bool displayHold, int blinkPhase)
{
    // While held, even phases are yellow and odd phases lime.
    if (displayHold && blinkPhase % 2 == 0)
        return clYellow;
    return clLime;
}

std::string PasteLabelText(int32_t pastePos, int32_t pasteSize)
{
    if (pastePos == 0)
        return "000000";
    // With pastePos 1 and pasteSize 1000 this gives 1000, shown as [001000]; the value is clamped
    // to fit six digits.
    int64_t left = int64_t(pasteSize) - int64_t(pastePos) + 1;
    if (left < 0)
        left = 0;
    if (left > 999999)
        left = 999999;
    return FormatText("[%.6d]", int(left));
}

bool EscapeRecent(int64_t msSinceEsc)
{
    return msSinceEsc <= EscapeRecentMs;
}

uint32_t PasteLabelColour(bool escapeRecent)
{
    return escapeRecent ? clAqua : clLime;
}

std::string ModemLabelText(int linkState, bool queryOk, int modemBits)
{
    // The placeholder has the same width as the DTR RTS CTS DSR caption.
    if (linkState != LinkOpen)
        return "ABC DEF abc def";
    if (!queryOk)
        return "--- --- --- ---";
    std::string t;
    t += (modemBits & TIOCM_DTR) ? "DTR " : "dtr ";
    t += (modemBits & TIOCM_RTS) ? "RTS " : "rts ";
    t += (modemBits & TIOCM_CTS) ? "CTS " : "cts ";
    t += (modemBits & TIOCM_DSR) ? "DSR" : "dsr";
    return t;
}

TModemLines ModemLinesNow()
{
    TModemLines lines;
    lines.queryOk = QueryModemLines(lines.bits);
    return lines;
}

std::string ModemLabelNow()
{
    const TModemLines lines = ModemLinesNow();
    return ModemLabelText(Link.LinkState.load(), lines.queryOk, lines.bits);
}

std::array<bool, StatusSlots> StatusVisibility(int linkState, bool serialStalled, bool lampTest, bool logActive,
                                     bool pasting)
{
    // The cursor slot is always shown. The ages are shown with a link, a stall or a lamp test;
    // fill, link and modem only with a link or a lamp test; lamp test shows every slot.
    const bool linked = linkState != LinkNone;
    const bool times = linked || serialStalled || lampTest;
    const bool link = linked || lampTest;
    return {true, times, times, link, link, logActive || lampTest, pasting || lampTest, link};
}

namespace {
// The stamps the two ages count from: the last receive and send, or the
// serial thread's last heartbeat while it is stalled.
struct TAgeStamps {
    uint64_t rx;
    uint64_t tx;
};

TAgeStamps AgeStampsNow(bool serialStalled)
{
    if (serialStalled) {
        // A single heartbeat serves both ages, so both labels count from the same moment while the
        // thread is stalled.
        const uint64_t heartbeat = Link.SerialHeartbeat.load(std::memory_order_relaxed);
        return {heartbeat, heartbeat};
    }
    return {Link.LastRxTime.load(std::memory_order_relaxed), Link.LastTxTime.load(std::memory_order_relaxed)};
}
}

int64_t MsToNextStripChange(const Terminal& t, bool serialStalled)
{
    const TAgeStamps stamps = AgeStampsNow(serialStalled);
    int64_t due = std::min(MsToNextAgeStep(ElapsedMs(stamps.rx)), MsToNextAgeStep(ElapsedMs(stamps.tx)));
    const int64_t sinceEsc = int64_t(AgeMs(t.LastEscTime));
    // The aqua paste colour ends when EscapeRecent turns false, one millisecond past
    // EscapeRecentMs: 200 ms since the escape gives 301.
    if (EscapeRecent(sinceEsc))
        due = std::min(due, EscapeRecentMs + 1 - sinceEsc);
    return due;
}

TStatusInputs StatusInputsNow(const Terminal& t, int fillPercent, bool serialStalled, int blinkPhase,
                              TModemLines modem)
{
    const TAgeStamps stamps = AgeStampsNow(serialStalled);
    TStatusInputs in;
    in.lastChar = t.screen.LastChar;
    in.row = t.screen.CursorRow;
    in.col = t.screen.CursorCol;
    in.keyCode = t.keyboard.LastKeyCode;
    // Storing the rounded ages keeps TStatusInputs equal for as long as the label text stays the
    // same.
    in.rxAge = AgeShown(ElapsedMs(stamps.rx));
    in.txAge = AgeShown(ElapsedMs(stamps.tx));
    in.serialStalled = serialStalled;
    in.inRead = Link.SerialInRead.load();
    in.inWrite = Link.SerialInWrite.load();
    in.fillPercent = fillPercent;
    in.linkState = Link.LinkState.load();
    in.lampTest = t.keyboard.LampTest;
    in.logActive = t.screen.Log.Active;
    in.displayHold = t.keyboard.DisplayHold;
    in.blinkPhase = blinkPhase;
    in.pastePos = t.paste.Pos;
    in.pasteSize = t.paste.Size;
    in.escapeRecent = EscapeRecent(int64_t(AgeMs(t.LastEscTime)));
    in.modem = modem;
    return in;
}

std::array<StatusLabel, StatusSlots> StatusStripOf(const TStatusInputs& in)
{
    const std::array<bool, StatusSlots> shown =
        StatusVisibility(in.linkState, in.serialStalled, in.lampTest, in.logActive, in.pastePos != 0);
    std::array<StatusLabel, StatusSlots> s{{
        {CursorLabelText(in.lastChar, in.row, in.col, in.keyCode), clNone, shown[SlotCursor]},
        {AgeLabelText(in.rxAge), AgeLabelColour(in.serialStalled, in.inRead), shown[SlotRxAge]},
        {AgeLabelText(in.txAge), AgeLabelColour(in.serialStalled, in.inWrite), shown[SlotTxAge]},
        {FillLabelText(in.fillPercent), FillLabelColour(in.fillPercent), shown[SlotFill]},
        {"online", LinkLabelColour(in.displayHold, in.blinkPhase), shown[SlotLink]},
        {"logging", clYellow, shown[SlotLogging]},
        {PasteLabelText(in.pastePos, in.pasteSize), PasteLabelColour(in.escapeRecent), shown[SlotPaste]},
        {ModemLabelText(in.linkState, in.modem.queryOk, in.modem.bits), clNone, shown[SlotModem]},
    }};
    return s;
}

std::array<StatusLabel, StatusSlots> StatusStripNow(const Terminal& t, int fillPercent, bool serialStalled, int blinkPhase)
{
    // Queries the port's modem lines on every call.
    return StatusStripOf(StatusInputsNow(t, fillPercent, serialStalled, blinkPhase, ModemLinesNow()));
}
