/*
 * Turns key events into bytes for the serial link or into commands. On key-down, navigation keys
 * and the Ctrl or Alt forms of Enter and 0 get fixed sequences. On key-up, function keys get their
 * sequences, and keys held with Alt alone or Ctrl alone are mapped to commands; RunCoreCommand
 * carries out the commands it can and hands the rest back to the caller. DeliverKeyString and
 * DeliverTypedByte drop bytes while paste.Pos is nonzero, send them to the link when it is open,
 * and otherwise echo them on the local screen. The file also parses the "/nnn" control string
 * syntax and builds the connection information text.
 */
#include "input/keyboard.h"

#include "base/clock.h"
#include "base/gccquirks.h"
#include "input/paste.h"
#include "input/terminal.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"
#include "base/messages.h"

#include <climits>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>


namespace {

constexpr char Esc = '\x1b';


// Keys sent at key-down while Alt is not held.
struct DownKey {
    int vk;
    const char* bytes;
    int keyCode; // -1: LastKeyCode unchanged
};

// Searched only when Alt is not held, and the first match wins. Entries with empty bytes still
// count as consumed.
constexpr DownKey DownKeys[] = {
    {VkTab, "\t", 0x09},
    {VkPageUp, "\x1b[5~", -1},
    {VkPageDown, "\x1b[6~", -1},
    {VkEnd, "\x1b[4~", -1},
    {VkHome, "\x1b[1~", -1},
    {VkLeft, "\x1b[D", -1},
    {VkUp, "\x1b[A", -1},
    {VkRight, "\x1b[C", -1},
    {VkDown, "\x1b[B", -1},
    {VkInsert, "\x1b[2~", -1},
    {VkDelete, "\x7f", 0x7F},
    {VkF10, "", -1},       // consumed so the toolkit does not open a menu
    {VkScrollLock, "", -1}, // consumed; the hold toggles on key-up
};

// An empty string sends nothing, so Shift with F1, F2, F11 or F12 sends no bytes.
struct FunctionKey {
    const char* plain;
    const char* shifted;
};

// F1..F12.
constexpr FunctionKey FunctionKeys[12] = {
    {"\x1b[11~", ""},       {"\x1b[12~", ""},       {"\x1b[13~", "\x1b[25~"},
    {"\x1b[14~", "\x1b[26~"}, {"\x1b[15~", "\x1b[28~"}, {"\x1b[17~", "\x1b[29~"},
    {"\x1b[18~", "\x1b[31~"}, {"\x1b[19~", "\x1b[32~"}, {"\x1b[20~", "\x1b[33~"},
    {"\x1b[21~", "\x1b[34~"}, {"\x1b[23~", ""},       {"\x1b[24~", ""},
};

struct CommandKey {
    int vk;
    KeyCommand cmd;
};

// Used only with Alt alone. Letters appear as their upper-case key codes, and Up and '6' both
// scroll.
constexpr CommandKey AltKeys[] = {
    {VkUp, KeyCommand::ScrollUp},
    {'6', KeyCommand::ScrollUp},
    {'1', KeyCommand::RaiseDtr},
    {'2', KeyCommand::DropDtr},
    {'3', KeyCommand::RaiseRts},
    {'4', KeyCommand::DropRts},
    {'7', KeyCommand::ControlString},
    {'8', KeyCommand::ToggleHold},
    {'A', KeyCommand::DiscardRx},
    {'B', KeyCommand::SendBreak},
    {'C', KeyCommand::ClearGraphics},
    {'D', KeyCommand::ClearText},
    {'L', KeyCommand::ToggleLog},
    {'M', KeyCommand::PopupMenu},
    {'P', KeyCommand::PasteClipboard},
    {'R', KeyCommand::Reset},
    {'U', KeyCommand::ToggleCursor},
    {'Z', KeyCommand::CancelPaste},
    {VkComma, KeyCommand::VolumeDown},
    {VkFullStop, KeyCommand::VolumeUp},
};

constexpr CommandKey CtrlKeys[] = {
    {VkSpace, KeyCommand::ConnectToggle},
    {'1', KeyCommand::ToggleDoubleBuffer},
    {'2', KeyCommand::ToggleLampTest},
    {'8', KeyCommand::ConnectionInfo},
};

// Linear search in which the first match wins; keys that are not in the table give None.
template <size_t N>
KeyCommand FindCommand(const CommandKey (&table)[N], int vk)
{
    for (const CommandKey& k : table)
        if (k.vk == vk)
            return k.cmd;
    return KeyCommand::None;
}

// Exactly one modifier must be held, so Ctrl+Alt matches neither helper.
bool AltAlone(KeyMods m) { return m.alt && !m.ctrl && !m.shift; }
bool CtrlAlone(KeyMods m) { return m.ctrl && !m.alt && !m.shift; }

// The uint8_t cast passes bytes above 0x7F as values 128..255 rather than negative.
void PutString(Terminal& t, const std::string& s)
{
    for (char c : s)
        t.screen.PutChar(uint8_t(c));
}

// Offline picture of a key's bytes: an escape sequence is framed so that its
// invisible ESC still shows as esc"...".
std::string PreviewString(const std::string& s, bool keyDown)
{
    // Callers pass only non-empty strings, so shown[0] exists. For example, Up's ESC [ A is shown
    // wrapped in esc"...", and the NUL from Ctrl+0 shows as "<00>" on key-down.
    std::string shown = s;
    if (shown[0] == Esc)
        shown = " esc\"" + shown + "\" ";
    if (keyDown && shown[0] == '\0')
        shown = "<00>";
    return shown;
}

std::string Blanks6() { return std::string(6, ' '); }

} // namespace


// The table lookup runs first, and the Enter and 0 checks then overwrite its result, later ones
// winning. For example, Ctrl+Alt+Enter ends as "\r\n" with key code 0xFF.
KeyDownResult KeyDownString(int vk, KeyMods mods)
{
    KeyDownResult r;
    if (!mods.alt) {
        for (const DownKey& k : DownKeys) {
            if (k.vk == vk) {
                r.bytes = k.bytes;
                r.keyCode = k.keyCode;
                r.consumed = true; // every entry is consumed, even the silent ones
                break;
            }
        }
    }
    if (mods.ctrl && vk == VkEnter) {
        KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
        r.bytes = "\n";
        KESTRIX_GCC_STRING_COPY_END
        r.keyCode = 0x0A;
    }
    if (mods.alt && vk == VkEnter) {
        r.bytes = "\r\n";
        r.keyCode = 0xFF;
    }
    if ((mods.ctrl || mods.alt) && vk == Vk0) {
        // Built with an explicit length of one; a "" literal would give an empty string, which
        // counts as nothing to send.
        r.bytes = std::string(1, '\0');
        r.keyCode = 0x00;
    }
    if (!r.bytes.empty())
        r.consumed = true;
    return r;
}

// Keys outside F1..F12 give an empty string, which DeliverKeyString ignores.
std::string FunctionKeyString(int vk, bool shift)
{
    if (vk < VkF1 || vk > VkF12)
        return {};
    const FunctionKey& k = FunctionKeys[vk - VkF1];
    return shift ? k.shifted : k.plain;
}

KeyCommand AltCommand(int vk) { return FindCommand(AltKeys, vk); }
KeyCommand CtrlCommand(int vk) { return FindCommand(CtrlKeys, vk); }

// Returns false only for commands it does not carry out, so KeyUpEvent passes them to the caller.
// None counts as handled.
bool RunCoreCommand(Terminal& t, KeyCommand cmd)
{
    switch (cmd) {
    case KeyCommand::None:
        return true;
    case KeyCommand::ScrollUp:
        if (!t.keyboard.DisplayHold)
            t.keyboard.ScrollUpRequest = true;
        return true;
    case KeyCommand::RaiseDtr:
        SetModemLine(TIOCM_DTR, true);
        return true;
    case KeyCommand::DropDtr:
        SetModemLine(TIOCM_DTR, false);
        return true;
    case KeyCommand::RaiseRts:
        SetModemLine(TIOCM_RTS, true);
        return true;
    case KeyCommand::DropRts:
        SetModemLine(TIOCM_RTS, false);
        return true;
    case KeyCommand::ToggleHold:
        t.keyboard.DisplayHold = !t.keyboard.DisplayHold;
        return true;
    case KeyCommand::DiscardRx:
        RxDiscard();
        return true;
    case KeyCommand::SendBreak:
        SendBreak();
        return true;
    case KeyCommand::ToggleLog:
        LogToggle(t.screen.Log);
        return true;
    case KeyCommand::ToggleCursor:
        t.screen.CursorEnabled = !t.screen.CursorEnabled;
        return true;
    case KeyCommand::CancelPaste:
        CancelPaste(t.paste);
        return true;
    case KeyCommand::ToggleLampTest:
        t.keyboard.LampTest = !t.keyboard.LampTest;
        ShowPlainMessage(t.keyboard.LampTest ? "\r      lamp test is ON      \r" : "\r      lamp test is OFF      \r");
        return true;
    default:
        return false;
    }
}

// While a selection view is shown, key-down only arms the close on Enter or Escape and returns
// false. CursorKeyBytes signals a replacement by returning a different buffer, which is copied
// into r.bytes before delivery.
bool KeyDownEvent(Terminal& t, int vk, KeyMods mods, bool viewShown)
{
    t.keyboard.LastKeyTime = NowMs();
    t.keyboard.SelectionCloseArmed = viewShown && (vk == VkEnter || vk == VkEscape);
    if (viewShown)
        return false;
    KeyDownResult r = KeyDownString(vk, mods);
    if (const std::string_view keys = CursorKeyBytes(t, r.bytes); keys.data() != r.bytes.data())
        r.bytes.assign(keys.data(), keys.size());
    if (r.keyCode >= 0)
        t.keyboard.LastKeyCode = uint8_t(r.keyCode);
    DeliverKeyString(t, r.bytes, true);
    return r.consumed;
}

void KeyPressEvent(Terminal& t, uint8_t b, bool viewShown)
{
    if (viewShown)
        return;
    t.keyboard.LastKeyCode = b;
    DeliverTypedByte(t, b);
}

// The view closes only if the matching key-down was seen while it was shown, so releasing an Enter
// that was pressed before the view opened does not close it.
KeyCommand KeyUpEvent(Terminal& t, int vk, KeyMods mods, bool viewShown)
{
    t.keyboard.LastKeyTime = NowMs();
    if (viewShown) {
        const bool close = t.keyboard.SelectionCloseArmed && (vk == VkEnter || vk == VkEscape);
        if (close)
            t.keyboard.SelectionCloseArmed = false;
        return close ? KeyCommand::CloseSelectionView : KeyCommand::None;
    }
    // Scroll Lock's key-down is consumed with no bytes, and the hold toggles here instead.
    if (vk == VkScrollLock)
        t.keyboard.DisplayHold = !t.keyboard.DisplayHold;
    std::string keyString;
    KeyCommand cmd = KeyCommand::None;
    // Function keys count only without Ctrl and Alt, with Shift choosing the shifted form.
    // Commands need exactly one of Alt or Ctrl.
    if (!mods.alt && !mods.ctrl)
        keyString = FunctionKeyString(vk, mods.shift);
    else if (AltAlone(mods))
        cmd = AltCommand(vk);
    else if (CtrlAlone(mods))
        cmd = CtrlCommand(vk);
    DeliverKeyString(t, keyString, false);
    return RunCoreCommand(t, cmd) ? KeyCommand::None : cmd;
}

// "/" followed by one to three decimal digits becomes one byte of that value masked to 0xFF, and
// "//" gives a literal slash. For example, "AT/013/10" yields "AT", 13, 10; "/999" yields 231; and
// "/0655" yields 'A' then '5'. A slash with no digit after it, including a trailing one, empties
// out, posts the error and returns false.
bool ParseControlString(const std::string& input, std::string& out)
{
    out.clear();
    size_t i = 0;
    while (i < input.size()) {
        if (input[i] != '/') {
            out += input[i++];
            continue;
        }
        if (i + 1 < input.size() && input[i + 1] == '/') {
            out += '/';
            i += 2;
            continue;
        }
        size_t digits = 0;
        int value = 0;
        while (digits < 3 && i + 1 + digits < input.size() && input[i + 1 + digits] >= '0' &&
               input[i + 1 + digits] <= '9') {
            value = value * 10 + (input[i + 1 + digits] - '0');
            ++digits;
        }
        if (digits == 0) {
            out.clear();
            PostReport(TControlStringError{});
            return false;
        }
        out += char(uint8_t(value & 0xFF));
        i += 1 + digits;
    }
    return true;
}

// When not connected, only the font name and cell size are shown. The paste time is treated as
// milliseconds and truncated to one decimal, so 2375 shows as "2.3 seconds". It is 0 unless
// LastTime is after StartTime.
std::string ConnectionInfoText(const Terminal& term, const std::string& fontName, bool connected, std::string ttyName)
{
    const std::string b = Blanks6();
    std::string t = "\r" + b + fontName + b + "\r\r";
    t += b + "(" + std::to_string(term.screen.CellWidth) + " x " + std::to_string(term.screen.CellHeight) + ")" + b + "\r";
    if (!connected)
        return t;
    t += "\r" + b + "connected for " + DurationText(AgeMs(Link.ConnectTime)) + b + "\r";
    t += b + "last RxD was " + DurationText(AgeMs(Link.LastRxTime.load(std::memory_order_relaxed))) + " ago" + b + "\r";
    t += b + "last TxD was " + DurationText(AgeMs(Link.LastTxTime.load(std::memory_order_relaxed))) + " ago" + b + "\r";
    const TPasteEngine& paste = term.paste;
    uint64_t took = paste.LastTime > paste.StartTime ? paste.LastTime - paste.StartTime : 0;
    t += "\r" + b + "last paste took " + std::to_string(took / 1000) + "." + std::to_string((took % 1000) / 100) +
         " seconds" + b + "\r";
    t += "\r" + b + "TTYname :  " + ttyName + b + "\r";
    return t;
}


// The link gets at most the first 255 bytes; when the link is closed the string is previewed on
// screen instead.
void DeliverKeyString(Terminal& t, const std::string& s, bool keyDown)
{
    if (t.paste.Pos != 0 || s.empty())
        return;
    if (LinkIsOpen()) {
        TxEnqueue(std::string_view(s).substr(0, 255));
        return;
    }
    PutString(t, PreviewString(s, keyDown));
}

// For example, 0x03 shows as "<03>" and ESC (27) as "<27>", while 0x07..0x0D go to PutChar.
void DeliverTypedByte(Terminal& t, uint8_t b)
{
    if (t.paste.Pos != 0)
        return;
    if (LinkIsOpen()) {
        TxEnqueue(&b, 1);
        return;
    }
    // Control bytes PutChar would ignore are shown by number.
    if (b <= 0x06 || (b >= 0x0E && b <= 0x1F)) {
        char shown[5] = {'<', char('0' + b / 10), char('0' + b % 10), '>', '\0'};
        PutString(t, shown);
    } else {
        t.screen.PutChar(b);
    }
    // Reached only offline; when the link is open the function returns before updating these
    // times.
    uint64_t now = NowMs();
    Link.LastRxTime.store(now, std::memory_order_relaxed);
    Link.LastTxTime.store(now, std::memory_order_relaxed);
}
