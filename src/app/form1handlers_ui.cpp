// The main window's event handlers: each turns a Qt event into calls of the
// core and shows what the core decided.
#include "app/mainwindow_ui.h"

#include "base/flags.h"
#include "base/messages.h"
#include "app/status.h"
#include "app/tick.h"
#include "colour/colourvalue.h"
#include "colour/palette.h"
#include "colour/paletteeditor_ui.h"
#include "input/consolepaste.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/paste.h"
#include "input/selection.h"
#include "interp/escape.h"
#include "interp/gfxlayer.h"
#include "options/bell.h"
#include "options/display.h"
#include "options/settings.h"
#include "screen/screen.h"
#include "serial/connectdialog_ui.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <optional>

std::string ApplicationTitle = "offline";

static QFont AskScreenFont(bool* ok, const QFont& initial, QWidget* parent)
{
    return QFontDialog::getFont(ok, initial, parent, QStringLiteral("Select Screen Font"));
}
// MenuItem5Click asks for the font through this pointer, which is set to AskScreenFont here; any
// function of the same type can be put in its place.
ScreenFontDialogCall ScreenFontDialog = AskScreenFont;

namespace {
KeyMods ModsOf(Qt::KeyboardModifiers m)
{
    return KeyMods{bool(m & Qt::ShiftModifier), bool(m & Qt::AltModifier), bool(m & Qt::ControlModifier)};
}

// Message texts mark line breaks with CR, but the box needs LF.
QString BoxText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// exec blocks until the box is closed. Warnings get the error title and icon; every other kind
// gets the plain title and no icon.
void ShowBox(MessageKind kind, const std::string& text)
{
    QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    kind == MessageKind::Warning ? QStringLiteral("Kestrix - Error") : QStringLiteral("Kestrix64"),
                    BoxText(text), QMessageBox::Ok, Form1);
    box.exec();
}

// The folder of the program file, where the file dialogs start.
QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

// clNone turns the filled background off, and any other colour fills the label with it. When the
// label already shows the wanted state, the function returns before touching the palette.
void SetStatusColour(QLabel* label, uint32_t colour)
{
    QPalette pal = label->palette();
    if (colour == clNone) {
        if (!label->autoFillBackground())
            return;
        label->setAutoFillBackground(false);
    } else {
        if (label->autoFillBackground() && pal.color(QPalette::Window) == ToQColor(colour))
            return;
        label->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, ToQColor(colour));
    }
    label->setPalette(pal);
}

// setText is called only when the text really differs.
void SetCaption(QLabel* label, const std::string& caption)
{
    const QString text = QString::fromStdString(caption);
    if (label->text() != text)
        label->setText(text);
}
}

// ---------------------------------------------------------------- start-up steps

void TForm1::InstallMessageBoxes()
{
    // From here on, messages of the core are shown in ShowBox's modal boxes.
    SetMessageSink(ShowBox);
}

void TForm1::LoadStartupSettings()
{
    // When the settings cannot be loaded, the palette takes the 16 default colours.
    if (!LoadSettings())
        std::copy(DefaultPalette, DefaultPalette + 16, Palette);
    // New text takes the font colour the settings chose.
    terminal.screen.Foreground = DefaultForeground;
    QAction* colourItems[] = {MenuItem6A, MenuItem6B, MenuItem6C, MenuItem6D,
                              MenuItem6E, MenuItem6F, MenuItem6G, MenuItem6H};
    // FontColourItem counts from 1 and DimItem from 0. A mark outside its range leaves the menu's
    // check marks as they are.
    if (SettingsMenuMarks.FontColourItem >= 1 && SettingsMenuMarks.FontColourItem <= 8)
        colourItems[SettingsMenuMarks.FontColourItem - 1]->setChecked(true);
    QAction* dimItems[] = {MenuItem7A, MenuItem7B, MenuItem7C};
    if (SettingsMenuMarks.DimItem >= 0 && SettingsMenuMarks.DimItem <= 2)
        dimItems[SettingsMenuMarks.DimItem]->setChecked(true);
}

void TForm1::LoadStartupPaletteFile()
{
    LoadPaletteAtStart(PaletteFilePath(QCoreApplication::applicationFilePath().toStdString()));
}

void TForm1::StartWorkerThreads()
{
    StartBellThread();
    StartSerialThread();
}

// ---------------------------------------------------------------- status strip

void TForm1::UpdateStatusStrip()
{
    // The fill level is read once, so FollowFillLevel and the strip both see the same percentage.
    const int percent = ReceiveFillPercent();
    FollowFillLevel(terminal, percent);
    auto strip = StatusStripNow(terminal, percent, SerialStalled(), MainTick.BlinkPhase);
    QLabel* labels[StatusSlots] = {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8};
    for (int i = 0; i < StatusSlots; ++i) {
        QLabel* l = labels[i];
        const StatusLabel& now = strip[i];
        // Compared with the strip last written rather than with the labels:
        // most runs change nothing, and asking a label costs a string copy.
        const StatusLabel* before = shownStrip_ ? &(*shownStrip_)[i] : nullptr;
        // On the first run there is no earlier strip yet, so the caption is compared with the
        // label's own text.
        const bool captionChanged =
            before ? before->caption != now.caption : l->text() != QString::fromStdString(now.caption);
        if (captionChanged)
            SetCaption(l, now.caption);
        // The fill and paste labels change colour only with their caption;
        // the link lamp's colour follows the blink phase instead.
        const bool ageLabel = i == SlotRxAge || i == SlotTxAge;
        const bool colourWithCaption = i == SlotFill || i == SlotPaste;
        // Labels in neither group keep their colour here; UpdateLinkLampColour sets Label5's
        // colour separately.
        if ((ageLabel && (!before || before->colour != now.colour)) || (colourWithCaption && captionChanged))
            SetStatusColour(l, now.colour);
    }
    // Only the slots after SlotCursor can be shown or hidden; the earlier ones keep their
    // visibility.
    for (int i = SlotCursor + 1; i < StatusSlots; ++i)
        if (labels[i]->isVisible() != strip[i].visible)
            labels[i]->setVisible(strip[i].visible);
    // The strip is kept so that the next run can compare against it.
    shownStrip_ = std::move(strip);
}

void TForm1::UpdateLinkLampColour()
{
    SetStatusColour(Label5, LinkLabelColour(terminal.keyboard.DisplayHold, MainTick.BlinkPhase));
}

// ---------------------------------------------------------------- timers

void TForm1::Timer3Timer()
{
    // Timer3Tick takes the current interval and returns the one to use next. The timer is changed
    // only when the two differ.
    const int interval = Timer3Tick(Timer3->interval());
    if (interval != Timer3->interval())
        Timer3->setInterval(interval);
}

void TForm1::Timer4Timer()
{
    ReportTimerTick();
}

// ---------------------------------------------------------------- keys

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Event types other than key presses, key releases, wheel turns and shortcut overrides go to
    // the base class untouched.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Wheel &&
        type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // Only keys and wheel turns meant for this window; dialogs keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for other windows, and any event while a modal dialog is open, pass through
    // unhandled.
    if (!widget || widget->window() != this || QApplication::activeModalWidget())
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Let the selection view keep Ctrl+C; every other key is ours.
        return false;
    }
    if (type == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        // The vertical angle is used unless it is zero, so a sideways tilt also reaches
        // FormMouseWheel.
        const int delta = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
        // A wheel turn that FormMouseWheel handled is accepted and stops here; otherwise it goes
        // on to the widget.
        if (FormMouseWheel(w->modifiers(), delta)) {
            w->accept();
            return true;
        }
        return false;
    }
    auto* k = static_cast<QKeyEvent*>(event);
    MarkKeyStateStale();
    // Each QKeyEvent reaches the filter once per object on its way up; act on
    // the first delivery only, to the focus widget or the window.
    if (watched != QApplication::focusWidget() && watched != this)
        return false;
    // key is passed by reference: FormKeyDown sets it to 0 when the core consumed the key, and
    // that zero is what the consumed test below reads.
    if (type == QEvent::KeyPress) {
        const int virtualKey = VirtualKeyFromQt(k->key());
        int key = virtualKey;
        FormKeyDown(key, k->modifiers());
        if (Memo1->isVisible())
            return false; // the view handles the key itself
        // Alt keys and the Ctrl commands act on release; their character
        // events would otherwise send or show a stray byte.
        const KeyMods mods = ModsOf(k->modifiers());
        const bool command = mods.alt || (mods.ctrl && !mods.shift && CtrlCommand(key) != KeyCommand::None);
        // A key without a virtual-key number ("-", "=", "/"...) still types
        // its character; only a key the key-down handler consumed does not.
        const bool consumed = virtualKey != 0 && key == 0;
        if (!consumed && !command) {
            // Only a text of exactly one byte is passed on. A bare modifier key has empty text and
            // sends nothing.
            const QByteArray text = k->text().toLatin1();
            if (text.size() == 1)
                FormKeyPress(uint8_t(text[0]));
        }
        // Every key press stops here, except while the selection view is shown, when it goes on to
        // the view.
        return true;
    }
    // Auto-repeat releases are dropped, so only the final release of a held key reaches FormKeyUp.
    if (k->isAutoRepeat())
        return true;
    FormKeyUp(VirtualKeyFromQt(k->key()), k->modifiers());
    // The release goes on to the selection view only while the view is visible.
    return !Memo1->isVisible();
}

void TForm1::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (KeyDownEvent(terminal, key, ModsOf(shift), Memo1->isVisible()))
        key = 0;
}

void TForm1::FormKeyPress(uint8_t key)
{
    KeyPressEvent(terminal, key, Memo1->isVisible());
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers shift)
{
    // KeyUpEvent returns the command a release completed. Most cases run the matching menu handler
    // by passing that menu item as the sender.
    switch (KeyUpEvent(terminal, key, ModsOf(shift), Memo1->isVisible())) {
    case KeyCommand::CloseSelectionView:
        CloseSelectionView();
        break;
    case KeyCommand::ControlString:
        ControlStringInput();
        break;
    case KeyCommand::ClearGraphics:
        MenuItem9MultiClick(MenuItem9A);
        break;
    case KeyCommand::ClearText:
        MenuItem9MultiClick(MenuItem9B);
        break;
    case KeyCommand::PopupMenu:
        ShowPopupMenuAt(QCursor::pos());
        break;
    case KeyCommand::PasteClipboard:
        MenuItem4A1and2Click(MenuItem4A1);
        break;
    case KeyCommand::Reset:
        MenuItem9MultiClick(MenuItem9D);
        break;
    case KeyCommand::VolumeDown:
        BellVolumeStepShown(-1);
        break;
    case KeyCommand::VolumeUp:
        BellVolumeStepShown(1);
        break;
    case KeyCommand::ConnectToggle:
        // The toggle closes an open port. Otherwise it calls MenuItem1AClick with a null sender,
        // which makes it pass false to ConnectCommand, unlike a click on the menu item.
        if (LinkIsOpen())
            ClosePort();
        else
            MenuItem1AClick(nullptr);
        break;
    case KeyCommand::ToggleDoubleBuffer:
        // The flag only flips here, and a message reports its new state.
        doubleBuffered_ = !doubleBuffered_;
        ShowPlainMessage(doubleBuffered_ ? "\r      Double Buffering is ON      \r"
                                         : "\r      Double Buffering is OFF      \r");
        break;
    case KeyCommand::ConnectionInfo:
        ShowPlainMessage(ConnectionInfoText(terminal, ScreenFont.family().toStdString(), LinkIsOpen(), PortTtyName()));
        break;
    default:
        break;
    }
}

void TForm1::ControlStringInput()
{
    bool ok = false;
    QString text;
    {
        const DialogOpenScope shown;
        text = QInputDialog::getText(
            this, QStringLiteral("Control String Input"),
            QStringLiteral("Enter control codes in Decimal as  /d,  /dd,  or  /ddd.  //  translates to  /\r "),
            QLineEdit::Normal, QString(), &ok);
    }
    std::string keyString;
    // A cancelled dialog leaves keyString empty, and so does a string ParseControlString refuses,
    // since it clears its output on failure. DeliverKeyString is called in either case.
    if (ok)
        ParseControlString(text.toLatin1().toStdString(), keyString);
    DeliverKeyString(terminal, keyString, false);
}

void TForm1::BellVolumeStepShown(int direction)
{
    BellVolumeStep(direction);
    QString caption = QString::fromStdString(BellOverlayCaption());
    caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The caption's CRs become line breaks for the label. Panel2 is then fitted to the text and
    // centred in Panel1.
    Label9->setText(caption);
    Panel2->adjustSize();
    Panel2->move((Panel1->width() - Panel2->width()) / 2, (Panel1->height() - Panel2->height()) / 2);
    Panel2->show();
    Panel2->raise();
    // Sets how long the overlay stays up, starting from BellOverlayMs.
    bellOverlayRemaining_ = BellOverlayMs;
}

// ---------------------------------------------------------------- mouse

namespace {
// The role of the widget a mouse event came from; none (and a warning on
// standard output) for any widget but the screen panel and the cursor block.
std::optional<TMouseSource> SourceOf(QObject* sender, QObject* panel, QObject* cursor, TMouseEvent kind)
{
    if (sender == panel)
        return TMouseSource::ScreenPanel;
    if (sender == cursor)
        return TMouseSource::CursorBlock;
    WarnUnexpectedMouseSender(kind, sender->objectName().toStdString());
    return std::nullopt;
}

int Modifiers(Qt::KeyboardModifiers m)
{
    return MouseModifierValue(m & Qt::ShiftModifier, m & Qt::AltModifier, m & Qt::ControlModifier);
}
}

void TForm1::Panel1MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Only the press of the right button is ignored here; its release still reaches Panel1MouseUp.
    if (button == Qt::RightButton)
        return; // the popup menu opens through the context menu event
    if (const auto source = SourceOf(sender, Panel1, VTcursor, TMouseEvent::Down))
        MousePress(terminal, *source, button == Qt::LeftButton, Modifiers(shift), x, y);
}

void TForm1::Panel1MouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (const auto source = SourceOf(sender, Panel1, VTcursor, TMouseEvent::Up))
        MouseRelease(terminal, *source, button == Qt::LeftButton, Modifiers(shift), x, y);
}

void TForm1::Panel1MouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    if (const auto source = SourceOf(sender, Panel1, VTcursor, TMouseEvent::Move))
        MouseMove(terminal, *source, x, y);
}

bool TForm1::FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta)
{
    return MouseWheel(wheelDelta, shift & Qt::ShiftModifier, Memo1->isVisible());
}

// ---------------------------------------------------------------- popup menu

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    ShowPopupMenuAt(event->globalPos());
}

void TForm1::ShowPopupMenuAt(const QPoint& globalPos)
{
    // popupAttached_ is false while the selection view is open, so no popup menu appears then.
    if (popupAttached_)
        PopupMenu1->popup(globalPos);
}

void TForm1::PopupMenu1Popup()
{
    // Only one item of each pair is shown. The menu offers connect or disconnect by link state,
    // start or stop of the log, and the paste submenu or cancel depending on whether a paste is
    // running (Paste.Pos != 0).
    const int link = Link.LinkState.load();
    MenuItem1A->setVisible(link == LinkNone);
    MenuItem1B->setVisible(link != LinkNone);
    MenuItem2A->setVisible(!Log.Active);
    MenuItem2B->setVisible(Log.Active);
    MenuItem4A->menuAction()->setVisible(Paste.Pos == 0);
    MenuItem4B->setVisible(Paste.Pos != 0);
}

void TForm1::MenuItem1AClick(QObject* sender)
{
    // If ConnectCommand fails, the display hold and LastEscTime stay as they were.
    if (!ConnectCommand(sender != nullptr))
        return;
    // A new link shows what arrives at once, and the paste engine starts in
    // its careful mode as after an escape sequence.
    LastEscTime = Link.ConnectTime;
    terminal.keyboard.DisplayHold = false;
}

void TForm1::MenuItem1BClick()
{
    DisconnectCommand();
}

void TForm1::MenuItem2AClick()
{
    QFileDialog dialog(this, QStringLiteral("Save File As"), ProgramFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    // The save dialog suggests the name of the last log, if there was one.
    if (!Log.FileName.empty())
        dialog.selectFile(QString::fromStdString(Log.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    StartLog(dialog.selectedFiles().first().toStdString());
}

void TForm1::MenuItem2BClick()
{
    StopLog();
}

void TForm1::MenuItem3Click()
{
    // The view covers the ScreenCols by ScreenRows character area of the current cell size.
    Memo1->resize(int(terminal.screen.CellWidth) * ScreenCols, int(terminal.screen.CellHeight) * ScreenRows);
    QFont font = ScreenFont;
    font.setBold(false);
    font.setUnderline(false);
    Memo1->setFont(font);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, ToQColor(clSilver));
    pal.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(pal);
    // The screen's text is one byte per character and is read as Latin-1.
    Memo1->setPlainText(QString::fromLatin1(SelectionText(terminal.screen).c_str()));
    // While the view is up, the popup menu stays shut; CloseSelectionView sets the flag again.
    popupAttached_ = false;
    Memo1->setEnabled(true);
    // A text box lies above the screen's pictures and the cursor block.
    Memo1->raise();
    Memo1->show();
    Memo1->setFocus();
}

void TForm1::CloseSelectionView()
{
    Memo1->clear();
    Memo1->setEnabled(false);
    Memo1->hide();
    Memo1->lower();
    // The hidden view is shrunk back to a small fixed size, and it lies below the screen again.
    Memo1->resize(94, 90);
    popupAttached_ = true;
    // Focus returns to the window so that keys reach the terminal again.
    setFocus();
}

void TForm1::MenuItem4A1and2Click(QObject* sender)
{
    // While a paste is running, neither the clipboard nor a file can start another.
    if (Paste.Pos != 0)
        return;
    std::string text;
    // Clipboard text is taken as UTF-8, and a file's text goes through PasteFileText. A cancelled
    // file dialog leaves the text empty, and StartPasteFor is still called.
    if (sender == MenuItem4A1) {
        if (const QClipboard* clip = QGuiApplication::clipboard())
            text = clip->text().toUtf8().toStdString();
    } else {
        QFileDialog dialog(this, QStringLiteral("Open Existing File"), ProgramFolder(),
                           QStringLiteral("Text Files (*.txt *.TXT);;Basic Files (*.bas *.BAS);;All Files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            text = PasteFileText(dialog.selectedFiles().first().toStdString());
    }
    StartPasteFor(terminal, text);
}

void TForm1::MenuItem4BClick()
{
    CancelPaste();
}

void TForm1::MenuItem6MultiClick(QObject* sender)
{
    const QAction* items[] = {MenuItem6A, MenuItem6B, MenuItem6C, MenuItem6D,
                              MenuItem6E, MenuItem6F, MenuItem6G, MenuItem6H};
    // Item i stands for font colour i + 1 (1 to 8), the same counting from 1 that
    // LoadStartupSettings uses for FontColourItem.
    for (int i = 0; i < 8; ++i)
        if (sender == items[i]) {
            MenuItem6->actions()[i]->setChecked(true);
            // The current foreground follows only when ChooseFontColour returns true. Shape1 is
            // repainted either way.
            if (ChooseFontColour(i + 1))
                terminal.screen.Foreground = DefaultForeground;
            Shape1->update();
        }
}

void TForm1::MenuItem7MultiClick(QObject* sender)
{
    const QAction* items[] = {MenuItem7A, MenuItem7B, MenuItem7C};
    for (int i = 0; i < 3; ++i)
        if (sender == items[i]) {
            MenuItem7->actions()[i]->setChecked(true);
            // The dimming choice is the item's index, 0 to 2.
            ChooseDimming(i);
        }
}

void TForm1::MenuItem8Click()
{
    RunPaletteEditor();
    Shape1->update();
}

void TForm1::MenuItem9MultiClick(QObject* sender)
{
    // The four items clear the graphics layer, clear the whole text screen, discard the received
    // bytes and reset the terminal. The screen is then repainted if anything changed.
    if (sender == MenuItem9A)
        GfxClearLayer(terminal.gfx);
    else if (sender == MenuItem9B)
        terminal.screen.ClearArea(1, 1, ScreenCols, ScreenRows);
    else if (sender == MenuItem9C)
        RxDiscard();
    else if (sender == MenuItem9D)
        ResetTerminal(terminal, false);
    RepaintScreenIfChanged();
}

void TForm1::MenuItem10MultiClick(QObject* sender)
{
    const QAction* items[] = {MenuItem10A, MenuItem10B, MenuItem10C};
    for (int i = 0; i < 3; ++i)
        if (sender == items[i]) {
            MenuItem10->actions()[i]->setChecked(true);
            // The diagnostics mode is the item's index, 0 to 2.
            Flags.DiagnosticsMode = i;
        }
}

void TForm1::MenuItem11Click()
{
    close();
}

// ---------------------------------------------------------------- screen font

void TForm1::MenuItem5Click()
{
    const QFont saved = ScreenFont;
    bool ok = false;
    const QFont chosen = ScreenFontDialog(&ok, ScreenFont, this);
    if (!ok)
        return;
    // Bold, italic and underline are dropped, whatever was chosen in the dialog.
    QFont font = chosen;
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    // Snap to a size the settings file can keep, so the next start measures
    // the same cell.
    ApplySettingsFontSize(font, FontSizeForSettings(chosen));
    uint32_t cw = 0, ch = 0;
    MeasureCell(font, cw, ch);
    // With no screen known, the work area is 65536 pixels square, so only the other limits can
    // reject the font.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    // The frame's width and the title bar's height are the offsets between the window's inner
    // geometry and its frame geometry.
    const int frameWidth = geometry().x() - frameGeometry().x();
    const int titleHeight = geometry().y() - frameGeometry().y();
    const TFontCheck check = CheckScreenFont(int(cw), int(ch), width(), height(), Image1.width, Image1.height,
                                             work.width(), work.height(), frameWidth, titleHeight);
    // Any result other than Fits is reported, and the current font stays in use.
    if (check.fit != FontFit::Fits) {
        ReportRejectedFont(check);
        ScreenFont = saved;
        return;
    }
    ApplyScreenFont(font);
}

void TForm1::ApplyScreenFont(const QFont& font)
{
    // The timers are stopped before the layers are rebuilt and started again once the layout is
    // redone.
    Timer1->stop();
    Timer3->stop();
    Timer4->stop();
    VTcursor->hide();
    VTcursor->move(0, 0);
    SetupLayers(terminal, font);
    // Any size limits are lifted before LayoutFromCell runs for the new cell size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    LayoutFromCell();
    // Image3 is placed against the right edge of Image1 at its new width.
    Image3.left = Image1.width - Image3.width;
    Timer1->start();
    Timer3->start();
    Timer4->start();
    // The terminal is reset with true after a font change, whereas the reset menu item passes
    // false.
    ResetTerminal(terminal, true);
    RepaintScreenIfChanged();
}
