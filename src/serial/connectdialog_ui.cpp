/*
 * Builds the modal connect dialog, which lists the serial ports and speeds, and carries out
 * CONNECT and DISCONNECT on top of it. The constructor lays out controls at fixed positions and
 * sends key presses in the two combo boxes, and clicks on the key-code label, through eventFilter.
 * OnCreate then fills the port list and preselects the TConnectChoice the dialog was given. OK
 * writes the trimmed port and the speed back into that choice. With Ctrl held, OK first polls the
 * port's path until it disappears and reappears, or about ten seconds pass. ConnectCommand takes
 * the remembered port from Link, runs the dialog when needed and opens the port.
 */
#include "serial/connectdialog_ui.h"

#include "base/clock.h"
#include "base/flags.h"
#include "base/keys.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/serialthread.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include <sys/stat.h>
#include <utility>
#include <vector>


namespace {
QLabel* MakeLabel(QWidget* parent, const char* caption, int x, int y, int w, int h)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int x)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    // Every button sits on the same row at y 74 with the same 85 x 30 size; only x differs.
    button->setGeometry(x, 74, 85, 30);
    button->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    // Enter is the key handler's business, not the dialog's default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void SetTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Blanks and control characters are no part of a path.
std::string TrimmedPath(const QString& text)
{
    std::string s = text.toStdString();
    size_t begin = 0;
    size_t end = s.size();
    // Bytes up to 32 (space and control characters) are dropped from both ends, so "
    // /dev/ttyUSB0\n" becomes "/dev/ttyUSB0". UTF-8 bytes are 128 or more and stay.
    while (begin < end && uint8_t(s[begin]) <= 32)
        ++begin;
    while (end > begin && uint8_t(s[end - 1]) <= 32)
        --end;
    return s.substr(begin, end - begin);
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

bool CtrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
}

TConnectDialog::TConnectDialog(TConnectChoice& choice, const std::string& sysRoot, const std::string& devRoot,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      choice_(choice), SysRoot(sysRoot), DevRootPath(devRoot)
{
    setWindowTitle(QStringLiteral("Connect . . ."));
    setFixedSize(348, 176);

    ContentPanel = new QWidget(this);
    ContentPanel->setGeometry(0, 0, 348, 116);
    PortCaption = MakeLabel(ContentPanel, "Serial port:", 21, 10, 163, 20);
    SpeedCaption = MakeLabel(ContentPanel, "Baud rate:", 224, 10, 89, 20);

    EmptyContextMenu = new QMenu(this);
    PortBox = new TDropDownComboBox(ContentPanel);
    PortBox->setGeometry(13, 34, 192, 28);
    PortBox->setEditable(true);
    PortBox->setInsertPolicy(QComboBox::NoInsert);
    // This placeholder lasts only until OnCreate refills the list at the end of the constructor.
    PortBox->addItem(QStringLiteral("(no ports found)"));
    // The callback runs before the popup opens, so the port list is rescanned each time it drops
    // down.
    PortBox->OnDropDown = [this] { OnPortListDropDown(); };

    SpeedBox = new QComboBox(ContentPanel);
    SpeedBox->setGeometry(216, 34, 120, 28);
    // The list is the speed table itself.
    for (int speed : SupportedSpeeds())
        SpeedBox->addItem(QString::number(speed));
    // If DefaultBaud were not in the speed table, findText would give -1 and the box would show no
    // speed.
    SpeedBox->setCurrentIndex(SpeedBox->findText(QString::number(DefaultBaud), Qt::MatchExactly));

    for (QComboBox* box : {static_cast<QComboBox*>(PortBox), SpeedBox}) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        // The (empty) menu replaces the edit field's own cut-and-paste menu.
        connect(box, &QWidget::customContextMenuRequested, EmptyContextMenu,
                [this, box](const QPoint& pos) { EmptyContextMenu->popup(box->mapToGlobal(pos)); });
        // Keys typed into the editable port box reach its line edit first, so the filter is
        // installed there as well, below.
        box->installEventFilter(this);
    }
    PortBox->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    PortBox->lineEdit()->installEventFilter(this);
    setTabOrder(PortBox, SpeedBox);

    EditCheck = new QCheckBox(QStringLiteral("edit"), ContentPanel);
    EditCheck->setGeometry(13, 74, 64, 30);
    EditCheck->setFocusPolicy(Qt::ClickFocus);
    EditCheck->setChecked(false);

    KeyCodeLabel = MakeLabel(ContentPanel, "0000", 88, 74, 64, 30);
    // Transparent text keeps the key code hidden until the label is clicked; see OnKeyCodeClick.
    SetTextColour(KeyCodeLabel, Qt::transparent);
    KeyCodeLabel->installEventFilter(this);

    CancelButton = MakeButton(ContentPanel, "Cancel", 160);
    OkButton = MakeButton(ContentPanel, "OK", 251);
    connect(CancelButton, &QPushButton::clicked, this, [this] { OnCancelClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OnOkClick(); });

    // The controls' objectNames name their role, for tests and inspection tools.
    setObjectName(QStringLiteral("ConnectDialog"));
    for (const auto& [control, name] : {std::pair<QObject*, const char*>{ContentPanel, "ContentPanel"},
                                        {PortCaption, "PortCaption"}, {SpeedCaption, "SpeedCaption"},
                                        {PortBox, "PortBox"}, {SpeedBox, "SpeedBox"}, {EditCheck, "EditCheck"},
                                        {KeyCodeLabel, "KeyCodeLabel"}, {CancelButton, "CancelButton"},
                                        {OkButton, "OkButton"}, {EmptyContextMenu, "EmptyContextMenu"}})
        control->setObjectName(QString::fromLatin1(name));

    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // Must run after both boxes exist; it replaces the placeholder item.
    OnCreate();
    PortBox->setFocus();
}

void TConnectDialog::FillPortList()
{
    std::vector<std::string> ports;
    ListSerialPorts(ports, SysRoot, DevRootPath);
    PortBox->clear();
    for (const std::string& port : ports)
        PortBox->addItem(QString::fromStdString(port));
    // ListSerialPorts always yields at least the placeholder, so index 0 exists.
    PortBox->setCurrentIndex(0);
}

void TConnectDialog::OnCreate()
{
    FillPortList();
    // A remembered port that is not listed leaves the first entry selected.
    const int port = PortBox->findText(QString::fromStdString(choice_.PortName), Qt::MatchExactly);
    if (port >= 0)
        PortBox->setCurrentIndex(port);
    const int speed = SpeedBox->findText(QString::number(choice_.Baud), Qt::MatchExactly);
    if (speed >= 0)
        SpeedBox->setCurrentIndex(speed);
}

void TConnectDialog::OnPortListDropDown()
{
    // clear() also drops any typed text; that text comes back only if it exactly matches a listed
    // port, and otherwise the first entry stays.
    const QString remembered = PortBox->currentText();
    FillPortList();
    const int index = PortBox->findText(remembered, Qt::MatchExactly);
    if (index >= 0)
        PortBox->setCurrentIndex(index);
}

bool TConnectDialog::OnComboKeyDown(QObject* sender, int qtKey)
{
    const int vk = VirtualKeyFromQt(qtKey);
    // Shows the low 16 bits as four upper-case hex digits; for example, vk 13 shows as "000D".
    KeyCodeLabel->setText(QStringLiteral("%1").arg(vk & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());
    const bool portBox = sender == PortBox || sender == PortBox->lineEdit();
    // With edit checked, the port box gets every key, so a path can be typed.
    if (portBox && EditCheck->isChecked())
        return false;
    if (vk == VkEnter) {
        OnOkClick();
        return true;
    }
    // Only Tab, Up and Down reach the box. Every other key is swallowed, so without edit nothing
    // can be typed into either box.
    return !(vk == VkTab || vk == VkUp || vk == VkDown);
}

void TConnectDialog::OnKeyCodeClick()
{
    // Zero alpha marks the hidden state; a default QPalette shows the text in the normal colour.
    const bool invisible = KeyCodeLabel->palette().color(QPalette::WindowText).alpha() == 0;
    if (invisible)
        KeyCodeLabel->setPalette(QPalette());
    else
        SetTextColour(KeyCodeLabel, Qt::transparent);
}

void TConnectDialog::OnCancelClick()
{
    done(QDialog::Rejected);
}

void TConnectDialog::ShowTimeLeft(uint64_t deadline)
{
    // The unsigned difference is cast to signed so that a passed deadline reads negative and shows
    // as 0. For example, 2500 ms left shows "2500ms" and 7 ms shows "0007ms".
    const int64_t left = int64_t(deadline - NowMs());
    KeyCodeLabel->setText(QStringLiteral("%1ms").arg(left < 0 ? 0 : left, 4, 10, QLatin1Char('0')));
}

// Waits while the port's path exists (present) or is missing (!present), with
// the countdown visible, until at most 1 ms is left.
void TConnectDialog::WaitWhilePresent(bool present, uint64_t deadline)
{
    // processEvents, limited to 10 ms, keeps the countdown painted between polls.
    while (PathExists(choice_.PortName) == present && int64_t(deadline - NowMs()) >= 1) {
        ShowTimeLeft(deadline);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void TConnectDialog::OnOkClick()
{
    // This is compared before trimming, because the placeholder's surrounding blanks would be
    // stripped by TrimmedPath.
    if (PortBox->currentText() == QString::fromLatin1(NoPortsFound)) {
        done(QDialog::Rejected);
        return;
    }
    choice_.PortName = TrimmedPath(PortBox->currentText());
    bool ok = false;
    const int baud = SpeedBox->currentText().trimmed().toInt(&ok);
    // Speed text that does not parse falls back to DefaultBaud.
    choice_.Baud = ok ? baud : DefaultBaud;

    if (CtrlHeld()) {
        // Wait for the device to be unplugged and plugged in again.
        CancelButton->setEnabled(false);
        OkButton->setEnabled(false);
        // Both waits share this one deadline, so the unplug-and-replug wait lasts about 10 s at
        // most in total.
        const uint64_t deadline = NowMs() + 9999;
        // Red while waiting for the device to go, green while waiting for it to come back.
        SetTextColour(KeyCodeLabel, QColor(128, 0, 0));
        WaitWhilePresent(true, deadline);
        SetTextColour(KeyCodeLabel, QColor(0, 128, 0));
        WaitWhilePresent(false, deadline);
        SleepMs(100);
    }
    // Accepted even if the deadline ran out before the device reappeared.
    done(QDialog::Accepted);
}

bool TConnectDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses from either box, or from the port box's line edit, go to OnComboKeyDown; its
    // result decides whether Qt sees the key.
    if (event->type() == QEvent::KeyPress &&
        (watched == PortBox || watched == SpeedBox || watched == PortBox->lineEdit()))
        return OnComboKeyDown(watched, static_cast<QKeyEvent*>(event)->key());
    if (event->type() == QEvent::MouseButtonRelease && watched == KeyCodeLabel) {
        OnKeyCodeClick();
        // The release is consumed once it has toggled the label's visibility.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool RunConnectDialog(TConnectChoice& choice)
{
    TConnectDialog dialog(choice);
    return dialog.exec() == QDialog::Accepted;
}

bool ConnectCommand(bool fromMenu, const ConnectDialogRunner& runDialog)
{
    // A hung serial thread is reported with its phase and with whether it is inside a read or a
    // write, and no port is opened.
    if (SerialStalled()) {
        // The serial thread has not finished a pass for a while: say where it hangs.
        PostReport(TLinkBusy{TSerialPhase(Link.SerialPhase.load()), Link.SerialInRead.load(), Link.SerialInWrite.load()});
        return false;
    }
    TConnectChoice choice;
    // A remembered port counts only when both name and speed are set; otherwise both are cleared
    // so the two fields never disagree.
    if (!Link.LastPortName.empty() && Link.LastPortBaud != 0) {
        choice.PortName = Link.LastPortName;
        choice.Baud = Link.LastPortBaud;
    } else {
        Link.LastPortName.clear();
        Link.LastPortBaud = 0;
    }
    // The menu path always asks; the keyboard path asks only when nothing is remembered.
    if (fromMenu || choice.PortName.empty()) {
        const DialogOpenScope shown;
        if (!runDialog(choice))
            return false;
    } else {
        // A failed open leaves no remembered port, so the next CONNECT asks.
        Link.LastPortName.clear();
        Link.LastPortBaud = 0;
    }
    // The dialog's choice or the remembered one is opened with the fixed arguments 8, 0 and 1.
    return OpenPort(choice.PortName, choice.Baud, 8, 0, 1);
}

void DisconnectCommand()
{
    // Does nothing when no link is open.
    if (LinkIsOpen())
        ClosePort();
}
