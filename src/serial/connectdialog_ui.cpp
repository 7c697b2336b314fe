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
#include <vector>

TConnectChoice DialogChoice;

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
    while (begin < end && uint8_t(s[begin]) <= 32)
        ++begin;
    while (end > begin && uint8_t(s[end - 1]) <= 32)
        --end;
    return s.substr(begin, end - begin);
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool CtrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
}

TForm3::TForm3(const std::string& sysRoot, const std::string& devRoot, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      SysRoot(sysRoot), DevRootPath(devRoot)
{
    setWindowTitle(QStringLiteral("Connect . . ."));
    setFixedSize(348, 176);

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, 348, 116);
    Label1 = MakeLabel(Panel1, "Serial port:", 21, 10, 163, 20);
    Label2 = MakeLabel(Panel1, "Baud rate:", 224, 10, 89, 20);

    PopupMenu1 = new QMenu(this);
    ComboBox1 = new TDropDownComboBox(Panel1);
    ComboBox1->setGeometry(13, 34, 192, 28);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItem(QStringLiteral("(no ports found)"));
    ComboBox1->OnDropDown = [this] { ComboBox1DropDown(); };

    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setGeometry(216, 34, 120, 28);
    // The list is the speed table itself.
    for (int speed : SupportedSpeeds())
        ComboBox2->addItem(QString::number(speed));
    ComboBox2->setCurrentIndex(ComboBox2->findText(QString::number(DefaultBaud), Qt::MatchExactly));

    for (QComboBox* box : {static_cast<QComboBox*>(ComboBox1), ComboBox2}) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        // The (empty) menu replaces the edit field's own cut-and-paste menu.
        connect(box, &QWidget::customContextMenuRequested, PopupMenu1,
                [this, box](const QPoint& pos) { PopupMenu1->popup(box->mapToGlobal(pos)); });
        box->installEventFilter(this);
    }
    ComboBox1->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    ComboBox1->lineEdit()->installEventFilter(this);
    setTabOrder(ComboBox1, ComboBox2);

    CheckBox1 = new QCheckBox(QStringLiteral("edit"), Panel1);
    CheckBox1->setGeometry(13, 74, 64, 30);
    CheckBox1->setFocusPolicy(Qt::ClickFocus);
    CheckBox1->setChecked(false);

    Label3 = MakeLabel(Panel1, "0000", 88, 74, 64, 30);
    SetTextColour(Label3, Qt::transparent);
    Label3->installEventFilter(this);

    Button1 = MakeButton(Panel1, "Cancel", 160);
    Button2 = MakeButton(Panel1, "OK", 251);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
    ComboBox1->setFocus();
}

void TForm3::FillPortList()
{
    std::vector<std::string> ports;
    ListSerialPorts(ports, SysRoot, DevRootPath);
    ComboBox1->clear();
    for (const std::string& port : ports)
        ComboBox1->addItem(QString::fromStdString(port));
    ComboBox1->setCurrentIndex(0);
}

void TForm3::FormCreate()
{
    FillPortList();
    const int port = ComboBox1->findText(QString::fromStdString(DialogChoice.PortName), Qt::MatchExactly);
    if (port >= 0)
        ComboBox1->setCurrentIndex(port);
    const int speed = ComboBox2->findText(QString::number(DialogChoice.Baud), Qt::MatchExactly);
    if (speed >= 0)
        ComboBox2->setCurrentIndex(speed);
}

void TForm3::ComboBox1DropDown()
{
    const QString remembered = ComboBox1->currentText();
    FillPortList();
    const int index = ComboBox1->findText(remembered, Qt::MatchExactly);
    if (index >= 0)
        ComboBox1->setCurrentIndex(index);
}

bool TForm3::ComboBoxANYKeyDown(QObject* sender, int qtKey)
{
    const int vk = VirtualKeyFromQt(qtKey);
    Label3->setText(QStringLiteral("%1").arg(vk & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());
    const bool portBox = sender == ComboBox1 || sender == ComboBox1->lineEdit();
    if (portBox && CheckBox1->isChecked())
        return false;
    if (vk == VkEnter) {
        Button2Click();
        return true;
    }
    return !(vk == VkTab || vk == VkUp || vk == VkDown);
}

void TForm3::Label3Click()
{
    const bool invisible = Label3->palette().color(QPalette::WindowText).alpha() == 0;
    if (invisible)
        Label3->setPalette(QPalette());
    else
        SetTextColour(Label3, Qt::transparent);
}

void TForm3::Button1Click()
{
    done(QDialog::Rejected);
}

void TForm3::ShowTimeLeft(uint64_t deadline)
{
    const int64_t left = int64_t(deadline - NowMs());
    Label3->setText(QStringLiteral("%1ms").arg(left < 0 ? 0 : left, 4, 10, QLatin1Char('0')));
}

// Waits while the port's path exists (present) or is missing (!present), with
// the countdown visible, until at most 1 ms is left.
void TForm3::WaitWhilePresent(bool present, uint64_t deadline)
{
    while (PathExists(DialogChoice.PortName) == present && int64_t(deadline - NowMs()) >= 1) {
        ShowTimeLeft(deadline);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void TForm3::Button2Click()
{
    if (ComboBox1->currentText() == QString::fromLatin1(NoPortsFound)) {
        done(QDialog::Rejected);
        return;
    }
    DialogChoice.PortName = TrimmedPath(ComboBox1->currentText());
    bool ok = false;
    const int baud = ComboBox2->currentText().trimmed().toInt(&ok);
    DialogChoice.Baud = ok ? baud : DefaultBaud;

    if (CtrlHeld()) {
        // Wait for the device to be unplugged and plugged in again.
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        const uint64_t deadline = NowMs() + 9999;
        SetTextColour(Label3, QColor(128, 0, 0));
        WaitWhilePresent(true, deadline);
        SetTextColour(Label3, QColor(0, 128, 0));
        WaitWhilePresent(false, deadline);
        SleepMs(100);
    }
    done(QDialog::Accepted);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == ComboBox1 || watched == ComboBox2 || watched == ComboBox1->lineEdit()))
        return ComboBoxANYKeyDown(watched, static_cast<QKeyEvent*>(event)->key());
    if (event->type() == QEvent::MouseButtonRelease && watched == Label3) {
        Label3Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool RunConnectDialog()
{
    TForm3 dialog;
    return dialog.exec() == QDialog::Accepted;
}

bool ConnectCommand(bool fromMenu, const ConnectDialogRunner& runDialog)
{
    if (SerialStalled()) {
        // The serial thread has not finished a pass for a while: say where it hangs.
        PostReport(TLinkBusy{TSerialPhase(Link.SerialPhase.load()), Link.SerialInRead.load(), Link.SerialInWrite.load()});
        return false;
    }
    if (!Link.LastPortName.empty() && Link.LastPortBaud != 0) {
        DialogChoice.PortName = Link.LastPortName;
        DialogChoice.Baud = Link.LastPortBaud;
    } else {
        DialogChoice.PortName.clear();
        DialogChoice.Baud = 0;
        Link.LastPortName.clear();
        Link.LastPortBaud = 0;
    }
    if (fromMenu || DialogChoice.PortName.empty()) {
        const DialogOpenScope shown;
        if (!runDialog())
            return false;
    } else {
        // A failed open leaves no remembered port, so the next CONNECT asks.
        Link.LastPortName.clear();
        Link.LastPortBaud = 0;
    }
    return OpenPort(DialogChoice.PortName, DialogChoice.Baud, 8, 0, 1);
}

void DisconnectCommand()
{
    if (LinkIsOpen())
        ClosePort();
}
