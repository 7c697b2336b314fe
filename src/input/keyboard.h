#pragma once
// Keyboard translation and the key commands.
#include "base/keys.h"

#include <atomic>
#include <cstdint>
#include <string>

struct Terminal;

// The keyboard state of a terminal; the member initialisers are its start
// state: no key seen, nothing held or requested, lamp test off.
struct TKeyboardState {
    uint8_t LastKeyCode = 0;
    uint64_t LastKeyTime = 0;
    bool DisplayHold = false;
    bool ScrollUpRequest = false;
    bool LampTest = false;
    // Enter or Escape went down while the selection view was shown; only such
    // a key's release closes the view (the Enter that chose the menu entry
    // must not).
    bool SelectionCloseArmed = false;
};

struct KeyMods {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// What a key sends when it goes down. keyCode is the new LastKeyCode, or -1
// when the key leaves it unchanged; consumed means no character event and no
// default action may follow.
struct KeyDownResult {
    std::string bytes;
    bool consumed = false;
    int keyCode = -1;
};
KeyDownResult KeyDownString(int vk, KeyMods mods);

// The bytes of a function key released without Alt and Ctrl; empty for any
// other key and for the shifted F1, F2, F11 and F12.
std::string FunctionKeyString(int vk, bool shift);

// The terminal's own key commands (released with Alt alone or Ctrl alone).
enum class KeyCommand {
    None,
    ScrollUp,
    RaiseDtr,
    DropDtr,
    RaiseRts,
    DropRts,
    ControlString,
    ToggleHold,
    DiscardRx,
    SendBreak,
    ClearGraphics,
    ClearText,
    ToggleLog,
    PopupMenu,
    PasteClipboard,
    Reset,
    ToggleCursor,
    CancelPaste,
    VolumeDown,
    VolumeUp,
    ConnectToggle,
    ToggleDoubleBuffer,
    ToggleLampTest,
    ConnectionInfo,
    CloseSelectionView,
};
KeyCommand AltCommand(int vk);
KeyCommand CtrlCommand(int vk);

// Carries out the commands that need no window (scroll-up request, modem
// lines, break, hold, discard, logging, cursor, paste cancel, lamp test);
// false for the commands the window must carry out itself.
bool RunCoreCommand(Terminal& t, KeyCommand cmd);

// The three key handlers of the main window without their window parts.
// viewShown: the text selection view is visible. All three run on the
// user-interface thread.
//
// Key down: sets LastKeyTime, sends or previews the key's bytes; true when the
// key is consumed.
bool KeyDownEvent(Terminal& t, int vk, KeyMods mods, bool viewShown);
// A typed byte (Ctrl+letter, Enter, Backspace and Escape included).
void KeyPressEvent(Terminal& t, uint8_t b, bool viewShown);
// Key up: sets LastKeyTime, toggles the hold on Scroll Lock, sends function
// keys, carries out the core commands. Returns a command the window must
// still carry out (None when there is none). For ControlString the window
// reads the string, converts it with ParseControlString into keyString and
// then calls DeliverKeyString(keyString, false); for every other result the
// function has already delivered keyString.
KeyCommand KeyUpEvent(Terminal& t, int vk, KeyMods mods, bool viewShown);

// Converts a control string ("/13" is CR, "//" is "/"). False, with out empty
// and ReportControlStringError posted, when a "/" is followed by no digit.
bool ParseControlString(const std::string& input, std::string& out);

// Text of the connection information box; durations from the time stamps of
// the link and the paste.
std::string ConnectionInfoText(const Terminal& t, const std::string& fontName, bool connected, std::string ttyName);

// Delivery of a key's bytes: dropped during a paste, queued (first 255 bytes)
// while connected, otherwise drawn as a local preview.
void DeliverKeyString(Terminal& t, const std::string& s, bool keyDown);
// Delivery of one typed byte; offline previews set Link.LastRxTime and Link.LastTxTime.
void DeliverTypedByte(Terminal& t, uint8_t b);

