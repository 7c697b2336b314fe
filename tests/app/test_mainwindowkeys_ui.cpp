// Keys through real Qt key events on the main window: what each key queues
// for the port while connected, what it shows while offline, the Alt and Ctrl
// commands that need no dialog, and the text selection view.
#include "mainwindow_fixture_ui.h"

#include "base/flags.h"
#include "base/gccquirks.h"
#include "input/selection.h"
#include "serial/log.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
using namespace std::string_literals;

// Short names for the modifier sets, so that each row of the key tables fits on one line.
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;

// One row of the key table: the key and modifiers clicked, the exact bytes expected on the port,
// and the LastKeyCode expected after the click.
struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::string bytes;
    int lastKeyCode; // -1: left as it was
};

// The key's name for failure messages (QTest hands out a string to delete).
std::string KeyName(Qt::Key key)
{
    // QTest::toString allocates with new[], so unique_ptr<char[]> frees it with delete[]; the
    // return on the next line copies the text into a std::string before the buffer is freed.
    const std::unique_ptr<char[]> name(QTest::toString(key));
    return name.get();
}

// Lets SCOPED_TRACE name a case by its key and its modifier bits as an integer. Alt alone prints
// 134217728, because Qt::AltModifier is 0x08000000.
std::ostream& operator<<(std::ostream& os, const KeyCase& c)
{
    return os << KeyName(c.key) << " mods " << int(c.mods);
}

class KeysTest : public ShownWindowFixture {
protected:
    // Every test here starts from a shown window with a faked link, so keys take the connected
    // path to the port; the offline test turns that off again by setting LinkState to LinkNone.
    void SetUp() override
    {
        ShownWindowFixture::SetUp();
        FakeLink();
    }

    // Where the platform delivers keys: the focus widget, else the window.
    QWidget* KeyTarget() const
    {
        // When the selection view is shown it holds the focus, so keys go to it; with no focus
        // widget the window itself takes the event, so no key is lost.
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : form.get();
    }

    // keyClick sends a press followed by a release, so one click reaches both the bytes sent on
    // the press and those sent on the release.
    void Click(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(KeyTarget(), key, mods);
    }

    // A Ctrl+letter as the platform reports it: the character is the control
    // byte (Ctrl+C types 0x03).
    void CtrlLetter(char letter)
    {
        // Only uppercase A to Z are valid here. For 'C' this gives Key_A + 2 = Key_C, and the text
        // becomes the character 0x03.
        const Qt::Key key = Qt::Key(Qt::Key_A + (letter - 'A'));
        const QString text(QChar(letter - 'A' + 1));
        // The press and release are built by hand so that the event's text carries the control
        // byte and not the letter.
        QTest::sendKeyEvent(QTest::Press, KeyTarget(), key, text, Ctrl);
        QTest::sendKeyEvent(QTest::Release, KeyTarget(), key, text, Ctrl);
    }
};
}

// ---------------------------------------------------------------- connected: bytes queued

// One key for each way through the window's key handling; the bytes of
// every key are the keyboard's table (tests/input/test_keyboard.cpp).
TEST_F(KeysTest, EachWayOfAKeyQueuesItsBytesOnce)
{
    // Each row is clicked once. The table keys, Ctrl and Alt rows send on the press, the F3 rows
    // send on the release, and the rest go through the character event.
    const KeyCase cases[] = {
        // Sent when it goes down; the character event that follows is dropped.
        {Qt::Key_Tab, None, "\t", 0x09},
        {Qt::Key_Up, None, "\x1b[A", -1},
        // Shift+Tab arrives as a key of its own.
        {Qt::Key_Backtab, Shift, "\t", 0x09},
        // Ctrl and Alt change what goes out when the key goes down, and no
        // character of the key follows it.
        {Qt::Key_Return, Ctrl, "\n", 0x0A},
        {Qt::Key_0, Alt, "\0"s, 0x00},
        // An Alt key that is no command sends nothing at all.
        {Qt::Key_Up, Alt, "", -1},
        // Function keys go out when they come up, with the modifiers then held.
        {Qt::Key_F3, None, "\x1b[13~", -1},
        {Qt::Key_F3, Shift, "\x1b[25~", -1},
        // Typed characters, Enter and Escape through the character event.
        {Qt::Key_A, None, "a", 'a'},
        // ... also those of keys that have no virtual-key number.
        {Qt::Key_Minus, None, "-", '-'},
        {Qt::Key_Equal, None, "=", '='},
        {Qt::Key_Slash, None, "/", '/'},
        {Qt::Key_Return, None, "\r", 0x0D},
        {Qt::Key_Escape, None, "\x1b", 0x1B},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c);
        // Drains whatever earlier rows left on the port, so that Transmitted() then shows this
        // click's bytes alone.
        TakeTransmitted();
        // 0x55 is a sentinel that no row expects, so a row marked -1 fails if the click wrote any
        // code at all.
        Term().keyboard.LastKeyCode = 0x55;
        Click(c.key, c.mods);
        // std::string equality compares lengths as well, so the Alt+0 row checks for exactly one
        // NUL byte and the Alt+Up row checks that nothing was sent.
        EXPECT_EQ(Transmitted(), c.bytes);
        EXPECT_EQ(Term().keyboard.LastKeyCode, c.lastKeyCode < 0 ? 0x55 : c.lastKeyCode);
    }
}

TEST_F(KeysTest, CtrlLetterSendsItsControlByte)
{
    // Ctrl+C is not a copy command here: it goes to the port as the single byte 0x03 and is
    // recorded as LastKeyCode 3.
    CtrlLetter('C');
    EXPECT_EQ(Transmitted(), "\x03");
    EXPECT_EQ(Term().keyboard.LastKeyCode, 0x03);
}

TEST_F(KeysTest, FunctionKeysSendOnReleaseAndTableKeysOnPress)
{
    // The press and the release are sent as separate events to show at which of the two the bytes
    // appear.
    QTest::keyPress(form.get(), Qt::Key_F10);
    EXPECT_EQ(Transmitted(), "") << "F10 is only consumed when it goes down";
    QTest::keyRelease(form.get(), Qt::Key_F10);
    EXPECT_EQ(Transmitted(), "\x1b[21~");

    TakeTransmitted();
    // Transmitted() is not drained between the press and the release, so an unchanged value after
    // the release shows that the release added nothing.
    QTest::keyPress(form.get(), Qt::Key_Down);
    EXPECT_EQ(Transmitted(), "\x1b[B");
    QTest::keyRelease(form.get(), Qt::Key_Down);
    EXPECT_EQ(Transmitted(), "\x1b[B");

    // A held function key: only the last release, not the repeated ones.
    TakeTransmitted();
    // The last argument marks the event as an auto-repeat, which is what the platform sends while
    // the key is held down.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(form.get(), &repeated);
    EXPECT_EQ(Transmitted(), "");
    QTest::keyRelease(form.get(), Qt::Key_F5);
    EXPECT_EQ(Transmitted(), "\x1b[15~");
}

TEST_F(KeysTest, KeysAreDroppedDuringAPasteButAltZCancelsIt)
{
    // A started paste leaves Pos non-zero. While it runs, a table key, a typed key, a function key
    // and a Ctrl key are all dropped.
    StartPaste(Term().paste, "a line to paste\n");
    // ASSERT, because the checks that follow mean nothing if the paste never started.
    ASSERT_NE(Term().paste.Pos, 0);
    Click(Qt::Key_Up);
    Click(Qt::Key_A);
    Click(Qt::Key_F5);
    Click(Qt::Key_Return, Ctrl);
    EXPECT_EQ(Transmitted(), "");
    // Alt+Z ends the paste outright, with both Pos and Size back at 0, and typing reaches the port
    // again afterwards.
    Click(Qt::Key_Z, Alt);
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_EQ(Term().paste.Size, 0);
    Click(Qt::Key_A);
    EXPECT_EQ(Transmitted(), "a");
}

// ---------------------------------------------------------------- offline: local preview

TEST_F(KeysTest, OfflineKeysArePreviewedOnTheScreen)
{
    struct Preview {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::string shown;
    };
    const Preview cases[] = {
        {Qt::Key_Up, None, " esc\"[A\" "},
        {Qt::Key_F1, None, " esc\"[11~\" "},
        {Qt::Key_0, Ctrl, "<00>"},
        {Qt::Key_Escape, None, "<27>"},
        {Qt::Key_X, None, "x"},
    };
    // With the link gone, keys are drawn on the screen instead of being queued for the port.
    Link.LinkState = LinkNone;
    for (const Preview& p : cases) {
        SCOPED_TRACE(p.shown);
        // Each row starts on a cleared screen, so its preview lands at the start of row 1.
        Term().screen.ResetScreen();
        Click(p.key, p.mods);
        // One character more than the preview is compared, and it must be a blank; "x", for
        // example, checks "x ", so nothing else may follow the preview.
        EXPECT_EQ(ScreenRow(1).substr(0, p.shown.size() + 1), p.shown + " ");
    }
    Term().screen.ResetScreen();
    // The control byte is shown in the same form as Escape's <27>, and the final check shows that
    // the preview did not also go to the port.
    CtrlLetter('C');
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "<03> ");
    EXPECT_EQ(Transmitted(), "") << "nothing is sent while offline";
}

// ---------------------------------------------------------------- Alt and Ctrl commands

TEST_F(KeysTest, ToggleCommands)
{
    struct Toggle {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool* flag;
    };
    // ScrollLock appears once with no modifiers and once with Ctrl and Shift, to show that
    // DisplayHold flips either way.
    const Toggle cases[] = {
        {Qt::Key_U, Alt, &Term().screen.CursorEnabled},
        {Qt::Key_8, Alt, &Term().keyboard.DisplayHold},
        {Qt::Key_ScrollLock, None, &Term().keyboard.DisplayHold},
        {Qt::Key_ScrollLock, Ctrl | Shift, &Term().keyboard.DisplayHold},
    };
    for (const Toggle& t : cases) {
        SCOPED_TRACE(testing::Message() << KeyName(t.key) << " mods " << int(t.mods));
        // The check works from the value before the click rather than a fixed one, so it holds
        // whatever the start state is; two clicks must bring it back.
        const bool before = *t.flag;
        Click(t.key, t.mods);
        EXPECT_EQ(*t.flag, !before);
        Click(t.key, t.mods);
        EXPECT_EQ(*t.flag, before);
    }
    EXPECT_EQ(Transmitted(), "");
}

TEST_F(KeysTest, AltUpRequestsScrollingUnlessHeld)
{
    // While DisplayHold is set, Alt+Up raises no scroll request. Once the hold is cleared, Alt+6
    // raises one.
    Term().keyboard.DisplayHold = true;
    Click(Qt::Key_Up, Alt);
    EXPECT_FALSE(Term().keyboard.ScrollUpRequest);
    Term().keyboard.DisplayHold = false;
    Click(Qt::Key_6, Alt);
    EXPECT_TRUE(Term().keyboard.ScrollUpRequest);
    EXPECT_EQ(Transmitted(), "");
}

TEST_F(KeysTest, AltADiscardsReceivedBytesOnly)
{
    // Received bytes wait unprocessed while the '1' waits to be sent. Alt+A must empty only the
    // receive side, so the '1' still goes out.
    PushReceived("not yet shown");
    Click(Qt::Key_1); // one byte waiting to be sent
    Click(Qt::Key_A, Alt);
    EXPECT_EQ(RxHeld(), 0);
    EXPECT_EQ(Transmitted(), "1");
}

TEST_F(KeysTest, AltPPastesTheClipboard)
{
    // Two lines with trailing blanks. The expected buffer comes from ConvertPasteText, so the test
    // checks that the window uses that conversion, not any particular output of it.
    const std::string clip = "first line\nsecond line  \n";
    QGuiApplication::clipboard()->setText(QString::fromStdString(clip));
    Click(Qt::Key_P, Alt);
    // The paste is only set up here: Pos stands at 1, and nothing has been sent yet.
    EXPECT_EQ(Term().paste.Pos, 1);
    EXPECT_EQ(Term().paste.Buffer, ConvertPasteText(clip));
    // A second Alt+P while the first paste is running must leave the buffer as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    Click(Qt::Key_P, Alt);
    EXPECT_EQ(Term().paste.Buffer, ConvertPasteText(clip)) << "one paste at a time";
    EXPECT_EQ(Transmitted(), "") << "the paste timer does the sending";
}

TEST_F(KeysTest, AltLStopsAndResumesTheLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With no file name, Alt+L has no file to resume, so the log stays off.
    Term().screen.Log.FileName.clear();
    Click(Qt::Key_L, Alt);
    EXPECT_FALSE(Term().screen.Log.Active) << "no log file chosen yet";
    StartLog(Term().screen.Log, dir.filePath(QStringLiteral("log.txt")).toStdString());
    ASSERT_TRUE(Term().screen.Log.Active);
    Click(Qt::Key_L, Alt);
    EXPECT_FALSE(Term().screen.Log.Active);
    // The third Alt+L resumes on the file name still held in Log.
    Click(Qt::Key_L, Alt);
    EXPECT_TRUE(Term().screen.Log.Active) << "the same file, appended to";
    // The log is stopped before the QTemporaryDir destructor removes the directory and its file.
    StopLog(Term().screen.Log);
}

TEST_F(KeysTest, AltCommaAndFullStopStepTheBellVolumeAndShowIt)
{
    struct Step {
        Qt::Key key;
        int before;
        int after;
        const char* bar;
    };
    // Each step changes the volume by 5 within 0 to 100. The 20-mark bar has one '|' per 5: 45
    // gives 9 marks and 11 dashes, 55 gives 11 and 9.
    const Step cases[] = {
        {Qt::Key_Comma, 50, 45, "|||||||||-----------"},
        {Qt::Key_Period, 50, 55, "|||||||||||---------"},
        {Qt::Key_Comma, 0, 0, "--------------------"},
        {Qt::Key_Period, 100, 100, "||||||||||||||||||||"},
    };
    for (const Step& s : cases) {
        SCOPED_TRACE(s.bar);
        form->Bell.Volume = uint8_t(s.before);
        // Cleared before each step, so the value 1 proves exactly one test tone was queued by this
        // key.
        Flags.BellPending = 0;
        Click(s.key, Alt);
        EXPECT_EQ(form->Bell.Volume.load(), s.after);
        EXPECT_EQ(Flags.BellPending.load(), 1) << "a test tone";
        EXPECT_TRUE(form->BellOverlay->isVisible());
        EXPECT_EQ(form->BellOverlayText->text(), QStringLiteral("BELL volume:\n") + s.bar);
    }
    // Qt stacks later siblings above earlier ones, so the overlay being the last child puts it on
    // top.
    EXPECT_EQ(form->ScreenPanel->children().last(), form->BellOverlay) << "the overlay lies over the cursor block";
    const QSize panel = form->ScreenPanel->size();
    const QSize overlay = form->BellOverlay->size();
    // Integer division rounds down, so an odd difference puts the overlay one pixel to the left or
    // up.
    EXPECT_EQ(form->BellOverlay->pos(),
              QPoint((panel.width() - overlay.width()) / 2, (panel.height() - overlay.height()) / 2))
        << "centred on the screen";
    EXPECT_EQ(Transmitted(), "");

    // The overlay stays for three seconds of ticks.
    Tick(BellOverlayMs / MainTickInterval - 1);
    EXPECT_TRUE(form->BellOverlay->isVisible());
    Tick();
    EXPECT_FALSE(form->BellOverlay->isVisible());
    // Hiding it also moves the overlay back to the panel's corner.
    EXPECT_EQ(form->BellOverlay->pos(), QPoint(0, 0));
}

TEST_F(KeysTest, CtrlCommandsWithInformationBoxes)
{
    struct Box {
        Qt::Key key;
        std::string text;
    };
    // Each press flips its setting and shows a box with the new state. By this table, lamp test
    // starts off and double buffering starts on; two presses of each return them to the start.
    const Box cases[] = {
        {Qt::Key_2, "\r      lamp test is ON      \r"},
        {Qt::Key_2, "\r      lamp test is OFF      \r"},
        {Qt::Key_1, "\r      Double Buffering is OFF      \r"},
        {Qt::Key_1, "\r      Double Buffering is ON      \r"},
    };
    for (const Box& b : cases) {
        SCOPED_TRACE(b.text);
        // The count is compared so that each press must show exactly one box.
        const int before = MessageRecorder::count;
        Click(b.key, Ctrl);
        EXPECT_EQ(MessageRecorder::count, before + 1);
        EXPECT_EQ(MessageRecorder::last, b.text);
    }
    // After two presses of Ctrl+2 the lamp test is off again.
    EXPECT_FALSE(Term().keyboard.LampTest);
    // Ctrl+8's box must contain the cell size as "(width x height)" and the time connected.
    Click(Qt::Key_8, Ctrl);
    KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
    EXPECT_NE(MessageRecorder::last.find("(" + std::to_string(Term().screen.CellWidth) + " x " + std::to_string(Term().screen.CellHeight) + ")"),
              std::string::npos);
    KESTRIX_GCC_STRING_COPY_END
    EXPECT_NE(MessageRecorder::last.find("connected for "), std::string::npos);
    EXPECT_EQ(Transmitted(), "");
}

// ---------------------------------------------------------------- text selection view

TEST_F(KeysTest, SelectionViewHoldsTheScreenText)
{
    // Row 2 is empty and row 3 ends in blanks, to check that empty lines are kept and trailing
    // blanks are dropped.
    Put("first line\r\n\r\nthird   \r\n");
    form->OnSelectCopyClick();
    ASSERT_TRUE(form->SelectionView->isVisible());
    EXPECT_TRUE(form->SelectionView->isEnabled());
    // The view covers the whole text area: 80 columns by 24 rows of cells.
    EXPECT_EQ(form->SelectionView->size(), QSize(80 * int(Term().screen.CellWidth), 24 * int(Term().screen.CellHeight)));
    EXPECT_EQ(form->SelectionView->font().family(), form->ScreenFont.family());
    EXPECT_EQ(form->SelectionView->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(form->SelectionView->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(QApplication::focusWidget(), form->SelectionView) << "ready for the mouse and Ctrl+C";
    const QString text = form->SelectionView->toPlainText();
    // The view must hold exactly what SelectionText builds from the same screen; fromLatin1 turns
    // each byte into one character.
    EXPECT_EQ(text, QString::fromLatin1(SelectionText(Term().screen).c_str()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting into 24 parts means 23 line breaks, with none after the last row.
    ASSERT_EQ(lines.size(), 24) << "24 lines, no line break after the last";
    EXPECT_EQ(lines[0], "first line");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "third");
    EXPECT_EQ(lines[23], "");
}

TEST_F(KeysTest, SelectionViewSendsNothingAndClosesOnRelease)
{
    // Both Enter and Escape close the view, so the loop opens it again for each.
    for (Qt::Key closer : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(KeyName(closer));
        form->OnSelectCopyClick();
        ASSERT_TRUE(form->SelectionView->isVisible());
        // One key of each kind: a character, a table key, a function key, a Ctrl key and an Alt
        // command. None of them may reach the port, and Alt+U would otherwise flip CursorEnabled.
        Click(Qt::Key_A);
        Click(Qt::Key_Up);
        Click(Qt::Key_F5);
        Click(Qt::Key_0, Ctrl);
        Click(Qt::Key_U, Alt);
        EXPECT_TRUE(Term().screen.CursorEnabled) << "no commands while the view is shown";
        // The view closes on the release, not on the press.
        QTest::keyPress(KeyTarget(), closer);
        EXPECT_TRUE(form->SelectionView->isVisible()) << "the press does not close it";
        QTest::keyRelease(KeyTarget(), closer);
        EXPECT_EQ(Transmitted(), "");
        EXPECT_FALSE(form->SelectionView->isVisible());
        EXPECT_FALSE(form->SelectionView->isEnabled());
        // A closed view is disabled, emptied and set back to this small size.
        EXPECT_EQ(form->SelectionView->size(), QSize(94, 90));
        EXPECT_TRUE(form->SelectionView->toPlainText().isEmpty());
    }
    // With the view gone, the focus has left it, and keys reach the port again.
    Click(Qt::Key_A);
    EXPECT_EQ(Transmitted(), "a") << "keys act again once the view is closed";
}

TEST_F(KeysTest, SelectionViewIgnoresTheReleaseOfTheEnterThatOpenedIt)
{
    // Chosen from the popup menu with Enter: the view opens on the press and
    // the release that follows must leave it open.
    QTest::keyPress(form.get(), Qt::Key_Return);
    // The press of Enter that chose the menu entry is sent to the window first, and its byte is
    // drained, so only the view's behaviour is tested.
    TakeTransmitted();
    form->OnSelectCopyClick();
    QTest::keyRelease(KeyTarget(), Qt::Key_Return);
    EXPECT_TRUE(form->SelectionView->isVisible());
    // A fresh press and release of Enter, by contrast, does close the view.
    QTest::keyClick(KeyTarget(), Qt::Key_Return);
    EXPECT_FALSE(form->SelectionView->isVisible());
    EXPECT_EQ(Transmitted(), "");
}

TEST_F(KeysTest, NoPopupMenuWhileTheViewIsShown)
{
    // The centre of the screen panel in window coordinates, mapped to global coordinates for the
    // event.
    const QPoint inside = form->ScreenPanel->geometry().center();
    auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, form->mapToGlobal(inside));
        QApplication::sendEvent(form.get(), &event);
    };
    form->OnSelectCopyClick();
    // While the view is shown, neither a right click nor Alt+M opens the menu.
    rightClick();
    Click(Qt::Key_M, Alt);
    EXPECT_FALSE(form->PopupMenu->isVisible());
    // Enter closes the view; after that, both ways open the menu.
    QTest::keyClick(KeyTarget(), Qt::Key_Return);
    rightClick();
    EXPECT_TRUE(form->PopupMenu->isVisible());
    // Hidden each time, so the next check starts from a closed menu and no menu stays open after
    // the test.
    form->PopupMenu->hide();
    Click(Qt::Key_M, Alt);
    EXPECT_TRUE(form->PopupMenu->isVisible()) << "Alt+M opens it too";
    form->PopupMenu->hide();
}
