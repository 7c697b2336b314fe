// The connect dialog and the CONNECT / DISCONNECT commands.
#include "serial/connectdialog_ui.h"

#include "base/flags.h"
#include "serialtest.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Fixture whose sys folder is a fake sysfs tty tree and whose dev folder is where listed ports are
// named. Each dialog is built with both paths, so it lists only the ports a test adds. Deriving
// from SerialLinkTest also resets the link, the reports and the message sink.
class ConnectDialogTest : public SerialLinkTest {
protected:
    void SetUp() override
    {
        SerialLinkTest::SetUp();
        // If QTemporaryDir could not make its folder, root would be empty and every path below
        // would point at the real filesystem, so the test stops here.
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        sys = root + "/sys";
        dev = root + "/dev";
        fs::create_directories(sys);
        fs::create_directories(dev);
    }
    // Gives a port a device folder whose driver link points at a shared usb driver folder, plus a
    // sys entry whose device link points at that device folder. No dev node is created, because
    // the dialog only lists names.
    void AddPort(const std::string& name)
    {
        const std::string device = root + "/devices/" + name;
        fs::create_directories(device);
        fs::create_directories(root + "/drivers/usb");
        fs::create_directory_symlink(root + "/drivers/usb", device + "/driver");
        fs::create_directories(sys + "/" + name);
        fs::create_directory_symlink(device, sys + "/" + name + "/device");
    }
    // Gathers the combo box's texts in display order so that a whole list can be checked with one
    // comparison.
    static QStringList Items(const QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    // The next widget that Tab moves to, skipping the parts of a combo box.
    static QWidget* NextTabStop(QWidget* from)
    {
        // Walks the focus chain from the widget until it comes back round. It skips the widget's
        // own children, such as a combo box's line edit, and any top-level window, and returns
        // nullptr when nothing else takes Tab focus.
        for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && !from->isAncestorOf(w) && !w->isWindow())
                return w;
        return nullptr;
    }

    QTemporaryDir dir;
    std::string root, sys, dev;
    // What the dialogs under test preselect and fill.
    TConnectChoice choice;
};

TEST_F(ConnectDialogTest, CaptionsSpeedsAndTabOrder)
{
    TConnectDialog form(choice, sys, dev);
    EXPECT_EQ(form.windowTitle(), "Connect . . .");
    EXPECT_EQ(form.PortCaption->text(), "Serial port:");
    EXPECT_EQ(form.SpeedCaption->text(), "Baud rate:");
    EXPECT_EQ(form.EditCheck->text(), "edit");
    EXPECT_FALSE(form.EditCheck->isChecked());
    EXPECT_EQ(form.KeyCodeLabel->text(), "0000");
    // The label holds a code from the start, but its text colour is fully transparent until
    // OnKeyCodeClick makes it visible.
    EXPECT_EQ(form.KeyCodeLabel->palette().color(QPalette::WindowText).alpha(), 0);
    EXPECT_EQ(form.CancelButton->text(), "Cancel");
    EXPECT_EQ(form.OkButton->text(), "OK");
    EXPECT_EQ(Items(form.SpeedBox),
              QStringList({"50", "75", "110", "134", "150", "200", "300", "600", "1200", "1800", "2400", "4800",
                           "9600", "19200", "38400", "57600", "74880", "115200", "230400", "250000", "460800",
                           "500000", "576000", "921600", "1000000", "1152000", "1500000", "2000000", "2500000",
                           "3000000", "3500000", "4000000"}));
    // With the fixture's untouched choice, 38400 is the speed that is preselected.
    EXPECT_EQ(form.SpeedBox->currentText(), "38400");
    // Only the two lists are tab stops, the port list first.
    for (QWidget* w : {static_cast<QWidget*>(form.EditCheck), static_cast<QWidget*>(form.CancelButton),
                       static_cast<QWidget*>(form.OkButton)})
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus);
    // Tab goes from the port list to the speed list and straight back, so these two make the whole
    // Tab cycle.
    EXPECT_EQ(NextTabStop(form.PortBox), form.SpeedBox);
    EXPECT_EQ(NextTabStop(form.SpeedBox), form.PortBox);
}

TEST_F(ConnectDialogTest, PreselectsTheRememberedPortAndSpeed)
{
    AddPort("ttyUSB10");
    AddPort("ttyUSB2");
    choice.PortName = dev + "/ttyUSB10";
    choice.Baud = 115200;
    TConnectDialog form(choice, sys, dev);
    // ttyUSB2 is listed before ttyUSB10 even though it was added second: the numeric suffix sorts
    // by value, 2 < 10, and not as text.
    EXPECT_EQ(Items(form.PortBox), QStringList({QString::fromStdString(dev + "/ttyUSB2"),
                                                  QString::fromStdString(dev + "/ttyUSB10")}));
    EXPECT_EQ(form.PortBox->currentText().toStdString(), dev + "/ttyUSB10");
    EXPECT_EQ(form.SpeedBox->currentText(), "115200");

    // A port missing from the list falls back to the first entry. A speed missing from the speed
    // list falls back to 38400.
    choice.PortName = "/dev/gone";
    choice.Baud = 12345;
    TConnectDialog other(choice, sys, dev);
    EXPECT_EQ(other.PortBox->currentIndex(), 0);
    EXPECT_EQ(other.SpeedBox->currentText(), "38400");
}

TEST_F(ConnectDialogTest, PreselectsARememberedFastOrOddSpeedAndOkReturnsIt)
{
    AddPort("ttyUSB0");
    // These are uncommon or high speeds from the list. Each one must be preselected and then
    // written back by OnOkClick.
    for (int baud : {74880, 250000, 921600, 1500000, 4000000}) {
        SCOPED_TRACE(baud);
        choice.Baud = baud;
        TConnectDialog form(choice, sys, dev);
        EXPECT_EQ(form.SpeedBox->currentText(), QString::number(baud));
        // Baud is zeroed first, so the check below shows that OnOkClick stores the selected speed
        // rather than leaving the old value in place.
        choice.Baud = 0;
        form.OnOkClick();
        EXPECT_EQ(choice.Baud, baud);
    }
}

TEST_F(ConnectDialogTest, DropDownShowsNewAdaptersAndKeepsTheSelection)
{
    AddPort("ttyUSB0");
    AddPort("ttyUSB1");
    TConnectDialog form(choice, sys, dev);
    // Index 1 in the sorted list is ttyUSB1.
    form.PortBox->setCurrentIndex(1);
    AddPort("ttyACM0");
    // The rescan adds ttyACM0, which sorts ahead of both USB ports. Index 1 would now be ttyUSB0,
    // so keeping ttyUSB1 shows that the selection follows the name, not the index.
    form.OnPortListDropDown();
    EXPECT_EQ(form.PortBox->count(), 3);
    EXPECT_EQ(form.PortBox->currentText().toStdString(), dev + "/ttyUSB1");
}

TEST_F(ConnectDialogTest, KeysAreSwallowedExceptEnterTabUpAndDown)
{
    AddPort("ttyUSB0");
    AddPort("ttyUSB1");
    TConnectDialog form(choice, sys, dev);
    form.show();
    const QString before = form.PortBox->currentText();
    // With edit unchecked, the typed letters leave the port text unchanged, and the hidden label
    // records the last key, z, as four hex digits.
    QTest::keyClicks(form.PortBox->lineEdit(), "xyz");
    EXPECT_EQ(form.PortBox->currentText(), before);
    EXPECT_EQ(form.KeyCodeLabel->text(), "005A"); // the last key's code
    // A digit key neither types into the speed list nor jumps to a matching speed.
    QTest::keyClick(form.SpeedBox, Qt::Key_5);
    EXPECT_EQ(form.SpeedBox->currentText(), "38400");
    // Each arrow key moves one entry: Down goes from 38400 to 57600, then two Ups go 57600 to
    // 38400 to 19200.
    QTest::keyClick(form.SpeedBox, Qt::Key_Down);
    EXPECT_EQ(form.SpeedBox->currentText(), "57600");
    QTest::keyClick(form.SpeedBox, Qt::Key_Up);
    QTest::keyClick(form.SpeedBox, Qt::Key_Up);
    EXPECT_EQ(form.SpeedBox->currentText(), "19200");
    EXPECT_EQ(form.KeyCodeLabel->text(), "0026");

    // With "edit" checked the port list takes any path; Enter there is not OK.
    form.EditCheck->setChecked(true);
    // The line edit is cleared first so that the typed path does not join the port text already
    // shown.
    form.PortBox->lineEdit()->clear();
    QTest::keyClicks(form.PortBox->lineEdit(), "/tmp/ttyX");
    EXPECT_EQ(form.PortBox->currentText(), "/tmp/ttyX");
    // Return in the editable port list leaves the dialog open.
    QTest::keyClick(form.PortBox->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());

    // Enter in the speed list presses OK, with the typed path trimmed.
    form.PortBox->lineEdit()->setText(" \t/tmp/ttyX  ");
    // Return in the speed list accepts the dialog. The port text loses its leading tab and spaces
    // and its trailing spaces, and the speed kept is the 19200 reached by the arrow keys.
    QTest::keyClick(form.SpeedBox, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(choice.PortName, "/tmp/ttyX");
    EXPECT_EQ(choice.Baud, 19200);
}

TEST_F(ConnectDialogTest, OkWithNoPortsIsCancel)
{
    TConnectDialog form(choice, sys, dev);
    // With no port entries in sys, the list holds only the placeholder that ListSerialPorts
    // produces.
    EXPECT_EQ(Items(form.PortBox), QStringList({"  - no ports found -  "}));
    choice.PortName = "unchanged";
    form.show();
    // OK on the placeholder rejects the dialog and leaves choice untouched, so the placeholder
    // text never becomes a port name.
    form.OnOkClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(choice.PortName, "unchanged");
}

TEST_F(ConnectDialogTest, KeyCodeClickTogglesItsVisibility)
{
    TConnectDialog form(choice, sys, dev);
    form.OnKeyCodeClick();
    EXPECT_NE(form.KeyCodeLabel->palette().color(QPalette::WindowText).alpha(), 0);
    form.OnKeyCodeClick();
    EXPECT_EQ(form.KeyCodeLabel->palette().color(QPalette::WindowText).alpha(), 0);
}

// CONNECT with the dialog replaced by a script.
struct ScriptedDialog {
    // Counts how many times CONNECT ran the dialog.
    int shown = 0;
    // Records Flags.DialogOpen as seen while the dialog runs, to show that CONNECT raises the flag
    // around it.
    bool dialogOpenSeen = false;
    // The runner's return value. When it is false, choice is left as given, just as Cancel leaves
    // it.
    bool answer = true;
    std::string port;
    int baud = 0;
    // What CONNECT gave the dialog to preselect, the last time it was shown.
    TConnectChoice preselected;
    // The lambda captures this, so the ScriptedDialog must outlive every ConnectCommand call that
    // is handed the runner.
    ConnectDialogRunner Runner()
    {
        return [this](TConnectChoice& choice) {
            ++shown;
            dialogOpenSeen = Flags.DialogOpen;
            // Copied before the answer overwrites it, so this holds what CONNECT preselected.
            preselected = choice;
            if (answer) {
                choice.PortName = port;
                choice.Baud = baud;
            }
            return answer;
        };
    }
};

TEST_F(ConnectDialogTest, ConnectFromTheMenuShowsTheDialogAndOpens)
{
    // Starts the thread and refreshes its heartbeat, so that ConnectCommand finds a live thread.
    // The stalled-thread test below shows an old heartbeat blocks CONNECT.
    StartSerialThread();
    Link.SerialHeartbeat.store(NowMs());
    TestPty pty;
    ScriptedDialog dialog;
    dialog.port = pty.path;
    dialog.baud = 57600;
    ConnectCommand(true, dialog.Runner());
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_TRUE(dialog.dialogOpenSeen);
    // The flag is set only while the dialog runs and is cleared again afterwards.
    EXPECT_FALSE(Flags.DialogOpen);
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);
    EXPECT_EQ(Link.PortName, pty.path);
    EXPECT_EQ(Link.PortBaud, 57600);

    DisconnectCommand();
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
    EXPECT_EQ(Link.PortName, "");
    // DisconnectCommand clears PortName, but the port stays remembered for the next CONNECT below.
    DisconnectCommand(); // nothing open: nothing happens
    EXPECT_EQ(Link.LinkState.load(), LinkNone);

    // The remembered port is what the dialog preselects next time.
    dialog.answer = false;
    // The menu path shows the dialog even though a last port is now remembered. The dialog is
    // given the previous port and speed to preselect, and the false answer leaves the link closed.
    ConnectCommand(true, dialog.Runner());
    EXPECT_EQ(dialog.preselected.PortName, pty.path);
    EXPECT_EQ(dialog.preselected.Baud, 57600);
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
}

TEST_F(ConnectDialogTest, KeyboardToggleReconnectsWithoutTheDialog)
{
    StartSerialThread();
    Link.SerialHeartbeat.store(NowMs());
    TestPty pty;
    Link.LastPortName = pty.path;
    Link.LastPortBaud = 9600;
    ScriptedDialog dialog;
    // With false, a remembered LastPortName is opened directly and the runner is never called.
    ConnectCommand(false, dialog.Runner());
    EXPECT_EQ(dialog.shown, 0);
    ASSERT_EQ(Link.LinkState.load(), LinkOpen);
    EXPECT_EQ(Link.LastPortName, pty.path);
    // ClosePort keeps LastPortName, so the next toggle would reopen this port. The test points it
    // at a missing path instead.
    ClosePort();

    // A failed reconnect forgets the port, so the next toggle asks.
    Link.LastPortName = "/nonexistent/ttyUSB0";
    Link.LastPortBaud = 9600;
    // The open fails with ENOENT. Unlike a plain OpenPort, a failed toggle also clears
    // LastPortName and LastPortBaud.
    ConnectCommand(false, dialog.Runner());
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(PeekReport(), TReport(TPortFailure{TPortStep::Open, "/nonexistent/ttyUSB0", ENOENT}));
    EXPECT_EQ(Link.LastPortName, "");
    EXPECT_EQ(Link.LastPortBaud, 0);
    dialog.answer = false;
    // With nothing remembered, the toggle shows the dialog instead.
    ConnectCommand(false, dialog.Runner());
    EXPECT_EQ(dialog.shown, 1);
}

TEST_F(ConnectDialogTest, StalledThreadPostsLinkBusyAndShowsNoDialog)
{
    // A heartbeat 400 ms old, together with the stored phase and the in-read flag, makes the
    // serial thread look stalled. CONNECT then posts TLinkBusy, carrying that phase as PhaseRead
    // and the read and write flags, and never runs the dialog.
    Link.SerialHeartbeat.store(NowMs() - 400);
    Link.SerialPhase.store(6);
    Link.SerialInRead.store(true);
    Link.SerialInWrite.store(false);
    ScriptedDialog dialog;
    ConnectCommand(true, dialog.Runner());
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(PeekReport(), TReport(TLinkBusy{PhaseRead, true, false}));
    // Sets the phase and the in-read flag back to idle, as they were before this test changed
    // them.
    Link.SerialPhase.store(0);
    Link.SerialInRead.store(false);
}
}
