// Keyboard translation: the bytes each key sends while connected, the local
// preview while not, the key commands and the control-string parser.
#include "support/core.h"

#include "base/clock.h"
#include "base/gccquirks.h"
#include "input/keyboard.h"
#include "input/paste.h"
#include "screen/screen.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

namespace {

// The fields are shift, alt and ctrl, in that order.
constexpr KeyMods NoMods{};
constexpr KeyMods Shift{true, false, false};
constexpr KeyMods Alt{false, true, false};
constexpr KeyMods Ctrl{false, false, true};
constexpr KeyMods CtrlAlt{false, true, true};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshCore();
        ForgetPorts();
        Term().keyboard.LastKeyCode = 0x55; // so that a test can tell whether a key set it
    }
};

// One row drives both the connected test and the offline test below.
struct DownCase {
    int vk;
    KeyMods mods;
    std::string sent;
    bool consumed;
    int keyCode; // Term().keyboard.LastKeyCode afterwards
    std::string shown; // row 1 of the offline preview
    int col, row;      // cursor after the offline preview
};

// Tab sends a tab with or without Shift. Navigation keys send ESC sequences and leave LastKeyCode
// at 0x55, while Delete sends 0x7F and records it. F10 and Scroll Lock are taken silently on
// key-down. Alt+Up, plain Enter, plain 0, 'A' and Escape are not taken. Ctrl+Enter sends LF, and
// Alt+Enter sends CR LF with code 0xFF. Offline, sequences show as " esc" plus the quoted rest,
// Tab moves to column 9, and Enter goes to row 2.
const DownCase DownCases[] = {
    {VkTab, NoMods, "\t", true, 0x09, "", 9, 1},
    {VkTab, Shift, "\t", true, 0x09, "", 9, 1},
    {VkPageUp, NoMods, "\x1b[5~", true, 0x55, " esc\"[5~\"", 11, 1},
    {VkPageDown, NoMods, "\x1b[6~", true, 0x55, " esc\"[6~\"", 11, 1},
    {VkEnd, NoMods, "\x1b[4~", true, 0x55, " esc\"[4~\"", 11, 1},
    {VkHome, Shift, "\x1b[1~", true, 0x55, " esc\"[1~\"", 11, 1},
    {VkLeft, NoMods, "\x1b[D", true, 0x55, " esc\"[D\"", 10, 1},
    {VkUp, NoMods, "\x1b[A", true, 0x55, " esc\"[A\"", 10, 1},
    {VkUp, Ctrl, "\x1b[A", true, 0x55, " esc\"[A\"", 10, 1},
    {VkRight, NoMods, "\x1b[C", true, 0x55, " esc\"[C\"", 10, 1},
    {VkDown, NoMods, "\x1b[B", true, 0x55, " esc\"[B\"", 10, 1},
    {VkInsert, NoMods, "\x1b[2~", true, 0x55, " esc\"[2~\"", 11, 1},
    {VkDelete, NoMods, "\x7f", true, 0x7F, "?", 2, 1},
    {VkF10, NoMods, "", true, 0x55, "", 1, 1},
    {VkScrollLock, NoMods, "", true, 0x55, "", 1, 1},
    {VkUp, Alt, "", false, 0x55, "", 1, 1},
    {VkEnter, NoMods, "", false, 0x55, "", 1, 1},
    {VkEnter, Ctrl, "\n", true, 0x0A, "", 1, 2},
    {VkEnter, Alt, "\r\n", true, 0xFF, "", 1, 2},
    {VkEnter, CtrlAlt, "\r\n", true, 0xFF, "", 1, 2},
    {Vk0, Ctrl, std::string(1, '\0'), true, 0x00, "<00>", 5, 1},
    {Vk0, Alt, std::string(1, '\0'), true, 0x00, "<00>", 5, 1},
    {Vk0, NoMods, "", false, 0x55, "", 1, 1},
    {'A', NoMods, "", false, 0x55, "", 1, 1},
    {VkEscape, NoMods, "", false, 0x55, "", 1, 1},
};

TEST_F(KeyboardTest, KeyDownSendsTableBytesWhileConnected)
{
    Link.LinkState = LinkOpen;
    for (const DownCase& c : DownCases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk);
        // LastKeyCode goes back to 0x55 for each row because earlier rows change it.
        Term().keyboard.LastKeyCode = 0x55;
        EXPECT_EQ(KeyDownEvent(Term(), c.vk, c.mods, false), c.consumed);
        EXPECT_EQ(TakeTransmitted(), c.sent);
        EXPECT_EQ(Term().keyboard.LastKeyCode, c.keyCode);
    }
}

TEST_F(KeyboardTest, KeyDownPreviewsOnScreenWhileOffline)
{
    // No link is open, so each key only previews. The screen is reset for each row and nothing may
    // be transmitted.
    for (const DownCase& c : DownCases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk);
        Term().screen.ResetScreen();
        EXPECT_EQ(KeyDownEvent(Term(), c.vk, c.mods, false), c.consumed);
        EXPECT_EQ(ScreenRowTrimmed(1), c.shown);
        EXPECT_EQ(Term().screen.CursorCol, c.col);
        EXPECT_EQ(Term().screen.CursorRow, c.row);
        EXPECT_EQ(TakeTransmitted(), "");
    }
}

struct FunctionCase {
    int vk;
    KeyMods mods;
    std::string sent;
};

// Shift gives a second code to F3 through F10 only, and the codes skip 16, 22, 27 and 30. Ctrl or
// Alt with F3 sends nothing, and neither do non-function keys on release.
const FunctionCase FunctionCases[] = {
    {VkF1, NoMods, "\x1b[11~"},  {VkF1, Shift, ""},
    {VkF1 + 1, NoMods, "\x1b[12~"},  {VkF1 + 1, Shift, ""},
    {VkF1 + 2, NoMods, "\x1b[13~"}, {VkF1 + 2, Shift, "\x1b[25~"},
    {VkF1 + 3, NoMods, "\x1b[14~"}, {VkF1 + 3, Shift, "\x1b[26~"},
    {VkF1 + 4, NoMods, "\x1b[15~"}, {VkF1 + 4, Shift, "\x1b[28~"},
    {VkF1 + 5, NoMods, "\x1b[17~"}, {VkF1 + 5, Shift, "\x1b[29~"},
    {VkF1 + 6, NoMods, "\x1b[18~"}, {VkF1 + 6, Shift, "\x1b[31~"},
    {VkF1 + 7, NoMods, "\x1b[19~"}, {VkF1 + 7, Shift, "\x1b[32~"},
    {VkF1 + 8, NoMods, "\x1b[20~"}, {VkF1 + 8, Shift, "\x1b[33~"},
    {VkF10, NoMods, "\x1b[21~"}, {VkF10, Shift, "\x1b[34~"},
    {VkF1 + 10, NoMods, "\x1b[23~"}, {VkF1 + 10, Shift, ""},
    {VkF12, NoMods, "\x1b[24~"}, {VkF12, Shift, ""},
    {VkF1 + 2, Ctrl, ""},        {VkF1 + 2, Alt, ""},
    {VkUp, NoMods, ""},          {'A', NoMods, ""},
};

TEST_F(KeyboardTest, FunctionKeysSendOnKeyUp)
{
    Link.LinkState = LinkOpen;
    for (const FunctionCase& c : FunctionCases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk << " shift " << c.mods.shift);
        // Sending happens inside KeyUpEvent, and no function key yields a command for the caller.
        EXPECT_EQ(KeyUpEvent(Term(), c.vk, c.mods, false), KeyCommand::None);
        EXPECT_EQ(TakeTransmitted(), c.sent);
    }
}

TEST_F(KeyboardTest, FunctionKeyPreviewIsFramedAndF10IsSilentOnKeyDown)
{
    // F10 is taken on key-down but sends and shows nothing. Its preview comes on key-up and leaves
    // the cursor at column 12.
    EXPECT_TRUE(KeyDownEvent(Term(), VkF10, NoMods, false));
    EXPECT_EQ(ScreenRowTrimmed(1), "");
    KeyUpEvent(Term(), VkF10, NoMods, false);
    EXPECT_EQ(ScreenRowTrimmed(1), " esc\"[21~\"");
    EXPECT_EQ(Term().screen.CursorCol, 12);
}

TEST_F(KeyboardTest, TypedBytesAreQueuedWhileConnected)
{
    Link.LinkState = LinkOpen;
    KeyPressEvent(Term(), 0x03, false);
    // LastKeyCode takes the typed byte even though the byte is only queued.
    EXPECT_EQ(Term().keyboard.LastKeyCode, 0x03);
    KeyPressEvent(Term(), '\r', false);
    EXPECT_EQ(TakeTransmitted(), "\x03\r");
    // While connected, nothing is echoed to the screen.
    EXPECT_EQ(ScreenRowTrimmed(1), "");
}

TEST_F(KeyboardTest, TypedControlBytesPreviewAsNumbers)
{
    // Zeroed so the check below shows that offline typing still stamps both the receive and
    // transmit times.
    Link.LastRxTime = 0;
    Link.LastTxTime = 0;
    const uint64_t before = NowMs();
    for (uint8_t b : {uint8_t('a'), uint8_t(0x00), uint8_t(0x03), uint8_t(0x06), uint8_t(0x0E), uint8_t(0x1B),
                      uint8_t(0x1F), uint8_t('z')})
        KeyPressEvent(Term(), b, false);
    // Control bytes show as decimal in angle brackets: 0x0E as <14>, 0x1B as <27>, 0x1F as <31>.
    // The row is 1 + 6 × 4 + 1 = 26 characters, so the cursor stands at 27 before the backspace.
    EXPECT_EQ(ScreenRowTrimmed(1), "a<00><03><06><14><27><31>z");
    EXPECT_EQ(Term().keyboard.LastKeyCode, 'z');
    EXPECT_GE(Link.LastRxTime.load(), before);
    EXPECT_GE(Link.LastTxTime.load(), before);
    // Backspace and CR act on the cursor through PutChar.
    KeyPressEvent(Term(), 0x08, false);
    EXPECT_EQ(Term().screen.CursorCol, 26);
    KeyPressEvent(Term(), '\r', false);
    EXPECT_EQ(Term().screen.CursorCol, 1);
    EXPECT_EQ(TakeTransmitted(), "");
}

TEST_F(KeyboardTest, NothingIsSentDuringAPasteButCommandsStillAct)
{
    Link.LinkState = LinkOpen;
    StartPaste(Term().paste, "text");
    // Pos is not 0 while the paste still has text to send.
    ASSERT_NE(Term().paste.Pos, 0);
    EXPECT_TRUE(KeyDownEvent(Term(), VkUp, NoMods, false));
    KeyPressEvent(Term(), 'x', false);
    KeyUpEvent(Term(), VkF1, NoMods, false);
    std::string parsed;
    ASSERT_TRUE(ParseControlString("abc", parsed));
    DeliverKeyString(Term(), parsed, false);
    // During the paste no key, typed byte, function key or delivered string reaches the link, yet
    // 'x' still sets LastKeyCode.
    EXPECT_EQ(TakeTransmitted(), "");
    EXPECT_EQ(Term().keyboard.LastKeyCode, 'x');
    // Alt+Z still cancels the paste, and after that typing goes out again.
    EXPECT_EQ(KeyUpEvent(Term(), 'Z', Alt, false), KeyCommand::None);
    EXPECT_EQ(Term().paste.Pos, 0);
    KeyPressEvent(Term(), 'x', false);
    EXPECT_EQ(TakeTransmitted(), "x");
}

TEST_F(KeyboardTest, SelectionViewTakesEveryKey)
{
    Link.LinkState = LinkOpen;
    // In the selection view key-down is never taken and typing is dropped. Scroll Lock does not
    // touch the hold, and no key code is recorded.
    EXPECT_FALSE(KeyDownEvent(Term(), VkUp, NoMods, true));
    KeyPressEvent(Term(), 'x', true);
    EXPECT_EQ(KeyUpEvent(Term(), VkF1, NoMods, true), KeyCommand::None);
    EXPECT_EQ(KeyUpEvent(Term(), VkScrollLock, NoMods, true), KeyCommand::None);
    EXPECT_FALSE(KeyDownEvent(Term(), VkEnter, NoMods, true));
    // Enter or Escape pressed and released inside the view closes it.
    EXPECT_EQ(KeyUpEvent(Term(), VkEnter, NoMods, true), KeyCommand::CloseSelectionView);
    EXPECT_FALSE(KeyDownEvent(Term(), VkEscape, NoMods, true));
    EXPECT_EQ(KeyUpEvent(Term(), VkEscape, NoMods, true), KeyCommand::CloseSelectionView);
    EXPECT_EQ(TakeTransmitted(), "");
    EXPECT_EQ(Term().keyboard.LastKeyCode, 0x55);
    EXPECT_FALSE(Term().keyboard.DisplayHold);
}

// The Enter that chooses "select/copy text" in the popup menu goes down in
// the menu and comes up in the view: its release must leave the view open.
TEST_F(KeyboardTest, SelectionViewClosesOnlyForAKeyPressedInIt)
{
    // No key has been pressed in the view yet, so this release is ignored.
    EXPECT_EQ(KeyUpEvent(Term(), VkEnter, NoMods, true), KeyCommand::None);
    EXPECT_FALSE(KeyDownEvent(Term(), VkUp, NoMods, true));
    // Escape released after Up was pressed does not close the view; Escape itself must go down in
    // the view first.
    EXPECT_EQ(KeyUpEvent(Term(), VkEscape, NoMods, true), KeyCommand::None);
    EXPECT_FALSE(KeyDownEvent(Term(), VkEscape, NoMods, true));
    EXPECT_EQ(KeyUpEvent(Term(), VkEscape, NoMods, true), KeyCommand::CloseSelectionView);
    EXPECT_EQ(KeyUpEvent(Term(), VkEscape, NoMods, true), KeyCommand::None); // one press, one close
}

TEST_F(KeyboardTest, KeyEventsStampLastKeyTime)
{
    // Both key-down, here in the selection view, and key-up stamp the time.
    Term().keyboard.LastKeyTime = 0;
    const uint64_t before = NowMs();
    KeyDownEvent(Term(), VkUp, NoMods, true);
    EXPECT_GE(Term().keyboard.LastKeyTime, before);
    Term().keyboard.LastKeyTime = 0;
    KeyUpEvent(Term(), VkUp, NoMods, false);
    EXPECT_GE(Term().keyboard.LastKeyTime, before);
}

TEST_F(KeyboardTest, CommandLookups)
{
    // Alt+Up and Alt+6 both scroll up. Alt+5 and Alt+Space are no command.
    const std::pair<int, KeyCommand> alt[] = {
        {VkUp, KeyCommand::ScrollUp},        {'6', KeyCommand::ScrollUp},     {'1', KeyCommand::RaiseDtr},
        {'2', KeyCommand::DropDtr},          {'3', KeyCommand::RaiseRts},     {'4', KeyCommand::DropRts},
        {'7', KeyCommand::ControlString},    {'8', KeyCommand::ToggleHold},   {'A', KeyCommand::DiscardRx},
        {'B', KeyCommand::SendBreak},        {'C', KeyCommand::ClearGraphics}, {'D', KeyCommand::ClearText},
        {'L', KeyCommand::ToggleLog},        {'M', KeyCommand::PopupMenu},    {'P', KeyCommand::PasteClipboard},
        {'R', KeyCommand::Reset},            {'U', KeyCommand::ToggleCursor}, {'Z', KeyCommand::CancelPaste},
        {VkComma, KeyCommand::VolumeDown},   {VkFullStop, KeyCommand::VolumeUp}, {'5', KeyCommand::None},
        {VkSpace, KeyCommand::None},
    };
    for (auto [vk, cmd] : alt)
        EXPECT_EQ(AltCommand(vk), cmd) << "Alt " << vk;
    // Ctrl has its own smaller table, in which Ctrl+A and Ctrl+Up have no command.
    const std::pair<int, KeyCommand> ctrl[] = {
        {VkSpace, KeyCommand::ConnectToggle}, {'1', KeyCommand::ToggleDoubleBuffer},
        {'2', KeyCommand::ToggleLampTest},    {'8', KeyCommand::ConnectionInfo},
        {'A', KeyCommand::None},              {VkUp, KeyCommand::None},
    };
    for (auto [vk, cmd] : ctrl)
        EXPECT_EQ(CtrlCommand(vk), cmd) << "Ctrl " << vk;
}

TEST_F(KeyboardTest, KeyUpHandsWindowCommandsBackAndRunsTheRest)
{
    // These four are returned for the caller to carry out. The rest run inside KeyUpEvent and
    // return None.
    EXPECT_EQ(KeyUpEvent(Term(), '7', Alt, false), KeyCommand::ControlString);
    EXPECT_EQ(KeyUpEvent(Term(), 'M', Alt, false), KeyCommand::PopupMenu);
    EXPECT_EQ(KeyUpEvent(Term(), VkSpace, Ctrl, false), KeyCommand::ConnectToggle);
    EXPECT_EQ(KeyUpEvent(Term(), '8', Ctrl, false), KeyCommand::ConnectionInfo);
    // Only Alt alone and Ctrl alone are commands.
    EXPECT_EQ(KeyUpEvent(Term(), 'M', KeyMods{true, true, false}, false), KeyCommand::None);
    EXPECT_EQ(KeyUpEvent(Term(), '8', CtrlAlt, false), KeyCommand::None);

    // Alt+U turns the text cursor off, Ctrl+2 turns the lamp test on, and Alt+8 sets display hold.
    EXPECT_EQ(KeyUpEvent(Term(), 'U', Alt, false), KeyCommand::None);
    EXPECT_FALSE(Term().screen.CursorEnabled);
    EXPECT_EQ(KeyUpEvent(Term(), '2', Ctrl, false), KeyCommand::None);
    EXPECT_TRUE(Term().keyboard.LampTest);
    KeyUpEvent(Term(), '8', Alt, false);
    EXPECT_TRUE(Term().keyboard.DisplayHold);
    // Scroll Lock released with Ctrl+Alt clears the hold, although Ctrl+Alt is no command
    // combination.
    KeyUpEvent(Term(), VkScrollLock, CtrlAlt, false);
    EXPECT_FALSE(Term().keyboard.DisplayHold);
}

TEST_F(KeyboardTest, ScrollUpRequestUnlessHeld)
{
    // Alt+Up asks for a scroll. With the display held, Alt+6 asks for none.
    KeyUpEvent(Term(), VkUp, Alt, false);
    EXPECT_TRUE(Term().keyboard.ScrollUpRequest);
    Term().keyboard.ScrollUpRequest = false;
    Term().keyboard.DisplayHold = true;
    KeyUpEvent(Term(), '6', Alt, false);
    EXPECT_FALSE(Term().keyboard.ScrollUpRequest);
}

TEST_F(KeyboardTest, AltADiscardsReceivedBytes)
{
    // Both bytes waiting in the receive ring are thrown away.
    PushReceived("ab");
    KeyUpEvent(Term(), 'A', Alt, false);
    EXPECT_EQ(RxHeld(), 0);
}

struct ControlCase {
    std::string input;
    bool ok;
    std::string out;
};

TEST_F(KeyboardTest, ControlStringParser)
{
    // A slash and up to three decimal digits make one byte: "/1234" gives 123 then "4", "/300"
    // becomes 300 − 256 = 44, and "//" is a plain slash. A slash with no digit after it, or at the
    // end, fails.
    const ControlCase cases[] = {
        {"A/13/10", true, "A\r\n"},
        {"//x", true, "/x"},
        {"/1234", true, std::string(1, char(123)) + "4"},
        {"/300", true, std::string(1, char(44))},
        {"/0", true, std::string(1, '\0')},
        {"/027[A", true, "\x1b[A"},
        {"", true, ""},
        {"/x", false, ""},
        {"abc/", false, ""},
        {"ok/13/", false, ""},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.input);
        // Clears any earlier report, so only this parse's report can be seen.
        TakeReport();
        // Starts as "junk" to show that out is replaced on success and emptied on failure.
        std::string out = "junk";
        EXPECT_EQ(ParseControlString(c.input, out), c.ok);
        EXPECT_EQ(out, c.out);
        // A failure leaves a TControlStringError report; success leaves none.
        EXPECT_EQ(TakeReport(), c.ok ? TReport{} : TReport(TControlStringError{}));
    }
}

TEST_F(KeyboardTest, LongControlStringIsCutTo255WhenSent)
{
    Link.LinkState = LinkOpen;
    std::string out;
    KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
    ASSERT_TRUE(ParseControlString(std::string(200, 'x') + "/65" + std::string(100, 'y'), out));
    KESTRIX_GCC_STRING_COPY_END
    ASSERT_EQ(out.size(), 301u);
    DeliverKeyString(Term(), out, false);
    // Only the first 255 bytes are transmitted.
    EXPECT_EQ(TakeTransmitted(), out.substr(0, 255));
}

TEST_F(KeyboardTest, QtKeysMapToVirtualKeys)
{
    // Backtab folds into Tab, and Return and Enter both become Enter. Keys outside the table, such
    // as F13 and '!', map to 0.
    const std::pair<int, int> cases[] = {
        {Qt::Key_Tab, VkTab},         {Qt::Key_Backtab, VkTab},       {Qt::Key_Return, VkEnter},
        {Qt::Key_Enter, VkEnter},     {Qt::Key_Escape, VkEscape},     {Qt::Key_Space, VkSpace},
        {Qt::Key_PageUp, 33},         {Qt::Key_PageDown, 34},         {Qt::Key_End, 35},
        {Qt::Key_Home, 36},           {Qt::Key_Left, 37},             {Qt::Key_Up, 38},
        {Qt::Key_Right, 39},          {Qt::Key_Down, 40},             {Qt::Key_Insert, 45},
        {Qt::Key_Delete, 46},         {Qt::Key_0, 48},                {Qt::Key_9, 57},
        {Qt::Key_A, 65},              {Qt::Key_Z, 90},                {Qt::Key_F1, 112},
        {Qt::Key_F10, 121},           {Qt::Key_F12, 123},             {Qt::Key_ScrollLock, 145},
        {Qt::Key_Comma, 188},         {Qt::Key_Period, 190},          {Qt::Key_Exclam, 0},
        {Qt::Key_F13, 0},             {Qt::Key_unknown, 0},
    };
    for (auto [qt, vk] : cases)
        EXPECT_EQ(VirtualKeyFromQt(qt), vk) << "Qt key " << qt;
}

TEST_F(KeyboardTest, ConnectionInfoText)
{
    Term().screen.CellWidth = 10;
    Term().screen.CellHeight = 22;
    // While not connected, the text holds only the font name and the cell size taken from the
    // screen.
    EXPECT_EQ(ConnectionInfoText(Term(), "Monospace", false, ""), "\r      Monospace      \r\r      (10 x 22)      \r");

    const uint64_t now = NowMs();
    // 3723000 ms is 3600 + 120 + 3 seconds, shown as 1h 02m 03s. 1500 and 5400 ms show as 1 and 5
    // seconds, and the paste span of 13456 − 1000 = 12456 ms shows as 12.4 seconds. All are cut
    // down, not rounded.
    Link.ConnectTime = now - 3723000;
    Link.LastRxTime = now - 1500;
    Link.LastTxTime = now - 5400;
    Term().paste.StartTime = 1000;
    Term().paste.LastTime = 13456;
    EXPECT_EQ(ConnectionInfoText(Term(), "Monospace", true, "/dev/pts/3"),
              "\r      Monospace      \r\r      (10 x 22)      \r"
              "\r      connected for 1h 02m 03s      \r"
              "      last RxD was 1 second ago      \r"
              "      last TxD was 5 seconds ago      \r"
              "\r      last paste took 12.4 seconds      \r"
              "\r      TTYname :  /dev/pts/3      \r");
    // A paste clock that runs backwards shows no time.
    Term().paste.StartTime = 5000;
    // A start after the end gives 0.0 seconds, not a negative time.
    Term().paste.LastTime = 100;
    EXPECT_NE(ConnectionInfoText(Term(), "F", true, "t").find("last paste took 0.0 seconds"), std::string::npos);
}

} // namespace
