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

// Default for ScreenFontDialog. QFontDialog::getFont sets *ok to false when the user cancels, and
// the caller then ignores the returned font.
QFont AskScreenFont(bool* ok, const QFont& initial, QWidget* parent)
{
    return QFontDialog::getFont(ok, initial, parent, QStringLiteral("Select Screen Font"));
}

namespace {
// Maps the Qt modifier flags onto KeyMods in the order shift, alt, ctrl. Meta and keypad flags are
// dropped.
KeyMods ModsOf(Qt::KeyboardModifiers m)
{
    return KeyMods{bool(m & Qt::ShiftModifier), bool(m & Qt::AltModifier), bool(m & Qt::ControlModifier)};
}

// The core's texts break lines with '\r', which QMessageBox would not break on, so each one
// becomes '\n'. For example, "\r  Double Buffering is ON  \r" shows with an empty line above and
// below.
QString BoxText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Message sink of the core, and modal. A warning gets the warning icon and the error title; every
// other kind gets no icon. The parent is MainWindowNow(), so the box sits over and blocks the main
// window while one exists.
void ShowBox(MessageKind kind, const std::string& text)
{
    QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    kind == MessageKind::Warning ? QStringLiteral("Kestrix - Error") : QStringLiteral("Kestrix64"),
                    BoxText(text), QMessageBox::Ok, MainWindowNow());
    box.exec();
}

// The folder of the program file, where the file dialogs start.
QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

// clNone switches background filling off, so the label shows through to its parent's background.
// Any other colour fills the Window role. Both branches return early when the label already looks
// as asked, so setPalette and its repaint run only on a real change.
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

// Sets the text only when it differs, so an unchanged caption costs no relayout or repaint.
void SetCaption(QLabel* label, const std::string& caption)
{
    const QString text = QString::fromStdString(caption);
    if (label->text() != text)
        label->setText(text);
}
}

// ---------------------------------------------------------------- start-up steps

void TMainWindow::InstallMessageBoxes()
{
    // From here on, every message the core reports through its sink opens a box via ShowBox.
    SetMessageSink(ShowBox);
}

void TMainWindow::LoadStartupSettings()
{
    TColours& colours = terminal.screen.Colours;
    // The settings start from the current values, so anything the file lacks keeps what the window
    // already holds.
    TSettings settings = ProgramSettings(colours, ScreenFont, Bell);
    TSettingsMenuMarks marks;
    const bool whole = LoadSettings(settings, &marks);
    TakeProgramSettings(settings, colours, ScreenFont, Bell);
    // LoadSettings reported a partial load: the 16 palette entries go back to DefaultPalette
    // rather than keeping a mix.
    if (!whole)
        std::copy(DefaultPalette, DefaultPalette + 16, colours.Palette);
    // New text takes the font colour the settings chose.
    terminal.screen.Foreground = colours.DefaultForeground;
    QAction* colourItems[] = {FontRedItem, FontGreenItem, FontYellowItem, FontBlueItem,
                              FontMagentaItem, FontCyanItem, FontWhiteItem, SwapBlackWhiteItem};
    // FontColourItem counts from 1, so 3 checks FontYellowItem. DimItem counts from 0. Values out
    // of range leave the menu marks as they were.
    if (marks.FontColourItem >= 1 && marks.FontColourItem <= 8)
        colourItems[marks.FontColourItem - 1]->setChecked(true);
    QAction* dimItems[] = {DimEnabledItem, DimBright1Item, DimBright2Item};
    if (marks.DimItem >= 0 && marks.DimItem <= 2)
        dimItems[marks.DimItem]->setChecked(true);
}

void TMainWindow::LoadStartupPaletteFile()
{
    // The palette file's path is derived from the program file's own path.
    LoadPaletteAtStart(terminal.screen.Colours, PaletteFilePath(QCoreApplication::applicationFilePath().toStdString()));
}

void TMainWindow::StartWorkerThreads()
{
    // The bell thread gets the Bell player it sounds. The serial thread starts after it.
    StartBellThread(Bell);
    StartSerialThread();
}

// ---------------------------------------------------------------- status strip

void TMainWindow::PaintStatusStrip(const TStatusInputs& now)
{
    // StatusStripOf builds all the labels at once. Each label is then compared with what the last
    // cycle wrote, so a cycle touches only labels that changed.
    auto strip = StatusStripOf(now);
    // This array must follow the TStatusSlot order, because strip[i] and the Slot constants index
    // by slot.
    QLabel* labels[StatusSlots] = {StatusCursor, StatusRxAge, StatusTxAge, StatusFill, StatusLink, StatusLogging, StatusPaste, StatusModem};
    for (int i = 0; i < StatusSlots; ++i) {
        QLabel* l = labels[i];
        const StatusLabel& label = strip[i];
        // Compared with the strip last written rather than with the labels:
        // asking a label costs a string copy.
        const StatusLabel* before = shownStrip_ ? &(*shownStrip_)[i] : nullptr;
        // On the very first paint shownStrip_ is empty, so the caption is compared with the
        // label's text. The own-colour slots always get their colour set on that first paint.
        const bool captionChanged =
            before ? before->caption != label.caption : l->text() != QString::fromStdString(label.caption);
        if (captionChanged)
            SetCaption(l, label.caption);
        // The fill and paste labels change colour only with their caption;
        // the age labels and the link lamp whenever their colour changes.
        const bool ownColour = i == SlotRxAge || i == SlotTxAge || i == SlotLink;
        const bool colourWithCaption = i == SlotFill || i == SlotPaste;
        if ((ownColour && (!before || before->colour != label.colour)) || (colourWithCaption && captionChanged))
            SetStatusColour(l, label.colour);
        // The cursor label's visibility is never changed here; every other label follows
        // label.visible.
        if (i != SlotCursor && l->isVisible() != label.visible)
            l->setVisible(label.visible);
    }
    // The strip is kept as the baseline for the next cycle's comparisons.
    shownStrip_ = std::move(strip);
}

// ---------------------------------------------------------------- timers

void TMainWindow::OnPasteTimer()
{
    // PasteTimerTick advances the paste and returns the interval it wants next. setInterval is
    // called only on a change, because it restarts a running QTimer.
    const int interval = PasteTimerTick(terminal.paste, terminal.LastEscTime, PasteTimer->interval());
    if (interval != PasteTimer->interval())
        PasteTimer->setInterval(interval);
}

void TMainWindow::OnReportTimer()
{
    ReportTimerTick();
}

// ---------------------------------------------------------------- keys

namespace {
// Counts as user input for waking the main tick. Double clicks are included; ShortcutOverride and
// focus changes are not.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}
}

// Sees events on their way to any object. It wakes the main tick on user input, then takes the
// keys and wheel turns meant for this window. Each key press runs OnKeyDown and, unless the key
// was consumed or is a command, OnKeyPress with its character; each key release runs OnKeyUp.
bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Whatever the user does may change what the window shows: the main
    // tick runs at its regular interval again.
    if (IsUserInput(type))
        WakeMainTick();
    // Any other event type goes on untouched once the tick has been woken.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Wheel &&
        type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // Only keys and wheel turns meant for this window; dialogs keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for other top-level windows, or any event while a modal dialog is open, are left to
    // Qt.
    if (!widget || widget->window() != this || QApplication::activeModalWidget())
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Let the selection view keep Ctrl+C; every other key is ours.
        return false;
    }
    if (type == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        // The vertical angle delta is preferred. A turn that is horizontal only (vertical 0)
        // passes its horizontal delta instead.
        const int delta = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
        // The wheel turn is swallowed only when the core used it; otherwise it propagates as
        // usual.
        if (OnMouseWheel(w->modifiers(), delta)) {
            w->accept();
            return true;
        }
        return false;
    }
    auto* k = static_cast<QKeyEvent*>(event);
    // Marked before the first-delivery check, so every delivery sets the flag. It is only a flag,
    // so repeating it changes nothing.
    MarkKeyStateStale();
    // Each QKeyEvent reaches the filter once per object on its way up; act on
    // the first delivery only, to the focus widget or the window.
    if (watched != QApplication::focusWidget() && watched != this)
        return false;
    if (type == QEvent::KeyPress) {
        // virtualKey keeps the number from before OnKeyDown, which zeroes key when the core
        // consumed the key down.
        const int virtualKey = VirtualKeyFromQt(k->key());
        int key = virtualKey;
        OnKeyDown(key, k->modifiers());
        // With the selection view shown the core still sees the key (with that flag set), but
        // returning false lets the text view edit or copy.
        if (SelectionView->isVisible())
            return false; // the view handles the key itself
        // Alt keys and the Ctrl commands act on release; their character
        // events would otherwise send or show a stray byte.
        const KeyMods mods = ModsOf(k->modifiers());
        const bool command = mods.alt || (mods.ctrl && !mods.shift && CtrlCommand(key) != KeyCommand::None);
        // A key without a virtual-key number ("-", "=", "/"...) still types
        // its character; only a key the key-down handler consumed does not.
        const bool consumed = virtualKey != 0 && key == 0;
        if (!consumed && !command) {
            const QByteArray text = k->text().toLatin1();
            // Only a text of exactly one byte is typed. Shift alone (empty text) or a
            // multi-character text types nothing.
            if (text.size() == 1)
                OnKeyPress(uint8_t(text[0]));
        }
        // Every handled key press is swallowed, so no child widget acts on it.
        return true;
    }
    // Auto-repeat releases are swallowed without OnKeyUp, so a held key runs its key-up command
    // once, at the real release.
    if (k->isAutoRepeat())
        return true;
    OnKeyUp(VirtualKeyFromQt(k->key()), k->modifiers());
    // Releases reach the selection view only while it shows.
    return !SelectionView->isVisible();
}

void TMainWindow::OnKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // KeyDownEvent returning true means the core consumed the key. Zeroing the reference tells
    // eventFilter not to type the character.
    if (KeyDownEvent(terminal, key, ModsOf(shift), SelectionView->isVisible()))
        key = 0;
}

void TMainWindow::OnKeyPress(uint8_t key)
{
    KeyPressEvent(terminal, key, SelectionView->isVisible());
}

void TMainWindow::OnKeyUp(int key, Qt::KeyboardModifiers shift)
{
    // KeyUpEvent decides which command the release meant. The clear, reset and paste commands call
    // the menu handlers with the matching menu action as sender, so keys and menu share one path.
    switch (KeyUpEvent(terminal, key, ModsOf(shift), SelectionView->isVisible())) {
    case KeyCommand::CloseSelectionView:
        CloseSelectionView();
        break;
    case KeyCommand::ControlString:
        ControlStringInput();
        break;
    case KeyCommand::ClearGraphics:
        OnClearResetClick(ClearGraphicsItem);
        break;
    case KeyCommand::ClearText:
        OnClearResetClick(ClearTextItem);
        break;
    case KeyCommand::PopupMenu:
        ShowPopupMenuAt(QCursor::pos());
        break;
    case KeyCommand::PasteClipboard:
        OnPasteClick(PasteClipboardItem);
        break;
    case KeyCommand::Reset:
        OnClearResetClick(ResetTerminalItem);
        break;
    case KeyCommand::VolumeDown:
        BellVolumeStepShown(-1);
        break;
    case KeyCommand::VolumeUp:
        BellVolumeStepShown(1);
        break;
    case KeyCommand::ConnectToggle:
        // An open link is closed directly. Otherwise ConnectCommand gets false, because the sender
        // is null, which tells it the request came from the keyboard rather than the menu.
        if (LinkIsOpen())
            ClosePort();
        else
            OnConnectClick(nullptr);
        break;
    case KeyCommand::ToggleDoubleBuffer:
        // The flag flips on each press and the message reports the new state.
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

void TMainWindow::ControlStringInput()
{
    bool ok = false;
    QString text;
    {
        // The scope lives only while the dialog runs; the inner braces end it before the string is
        // delivered.
        const DialogOpenScope shown;
        text = QInputDialog::getText(
            this, QStringLiteral("Control String Input"),
            QStringLiteral("Enter control codes in Decimal as  /d,  /dd,  or  /ddd.  //  translates to  /\r "),
            QLineEdit::Normal, QString(), &ok);
    }
    std::string keyString;
    // On Cancel keyString stays empty, and DeliverKeyString is still called with the empty string.
    if (ok)
        ParseControlString(text.toLatin1().toStdString(), keyString);
    DeliverKeyString(terminal, keyString, false);
}

void TMainWindow::BellVolumeStepShown(int direction)
{
    BellVolumeStep(Bell, direction);
    // The core's caption breaks lines with '\r', which the label would not break on.
    QString caption = QString::fromStdString(BellOverlayCaption(Bell));
    caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    BellOverlayText->setText(caption);
    // adjustSize must come before the move, because centring uses the new size. For example, a
    // 640x400 panel and a 200x60 overlay give (220, 170).
    BellOverlay->adjustSize();
    BellOverlay->move((ScreenPanel->width() - BellOverlay->width()) / 2, (ScreenPanel->height() - BellOverlay->height()) / 2);
    BellOverlay->show();
    BellOverlay->raise();
    // Each step restarts the overlay's remaining time in full.
    bellOverlayRemaining_ = BellOverlayMs;
}

// ---------------------------------------------------------------- mouse

namespace {
// Where on the panel a mouse event happened: on the cursor block while it
// shows, else on the panel; none (and a warning on standard output) for any
// widget but the screen panel.
std::optional<TMouseSource> SourceOf(QObject* sender, QObject* panel, const TCursorBlock& cursor, QPoint at,
                                     TMouseEvent kind)
{
    // Any sender but the screen panel is reported with its object name and the event is dropped.
    if (sender != panel) {
        WarnUnexpectedMouseSender(kind, sender->objectName().toStdString());
        return std::nullopt;
    }
    // For example, a cursor rect (80,32,8x16) holds the point (84,40), so a click there goes to
    // CursorBlock. A hidden block never catches a click.
    return cursor.shown && cursor.rect.contains(at) ? TMouseSource::CursorBlock : TMouseSource::ScreenPanel;
}

int Modifiers(Qt::KeyboardModifiers m)
{
    return MouseModifierValue(m & Qt::ShiftModifier, m & Qt::AltModifier, m & Qt::ControlModifier);
}
}

void TMainWindow::OnScreenMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Only the left button passes true; a middle press reaches the core as not-left.
    if (button == Qt::RightButton)
        return; // the popup menu opens through the context menu event
    if (const auto source = SourceOf(sender, ScreenPanel, CursorBlock, QPoint(x, y), TMouseEvent::Down))
        MousePress(terminal, *source, button == Qt::LeftButton, Modifiers(shift), x, y);
}

void TMainWindow::OnScreenMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (const auto source = SourceOf(sender, ScreenPanel, CursorBlock, QPoint(x, y), TMouseEvent::Up))
        MouseRelease(terminal, *source, button == Qt::LeftButton, Modifiers(shift), x, y);
}

// Modifiers are ignored for moves; only the position and source go to the core.
void TMainWindow::OnScreenMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y)
{
    if (const auto source = SourceOf(sender, ScreenPanel, CursorBlock, QPoint(x, y), TMouseEvent::Move))
        MouseMove(terminal, *source, x, y);
}

bool TMainWindow::OnMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta)
{
    // Only Shift is passed on. The return value decides whether eventFilter swallows the wheel
    // event.
    return MouseWheel(terminal, wheelDelta, shift & Qt::ShiftModifier, SelectionView->isVisible());
}

// ---------------------------------------------------------------- popup menu

void TMainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    ShowPopupMenuAt(event->globalPos());
}

void TMainWindow::ShowPopupMenuAt(const QPoint& globalPos)
{
    // While the selection view is open popupAttached_ is false, so right-click and the popup-menu
    // key open nothing.
    if (popupAttached_)
        PopupMenu->popup(globalPos);
}

void TMainWindow::OnPopupMenuShow()
{
    // The atomic link state is read once, so Connect and Disconnect always agree. Likewise exactly
    // one of Paste and Cancel Paste shows, by whether a paste is running (Pos non-zero).
    const int link = Link.LinkState.load();
    ConnectItem->setVisible(link == LinkNone);
    DisconnectItem->setVisible(link != LinkNone);
    LogToFileItem->setVisible(!terminal.screen.Log.Active);
    StopLoggingItem->setVisible(terminal.screen.Log.Active);
    PasteMenu->menuAction()->setVisible(terminal.paste.Pos == 0);
    CancelPasteItem->setVisible(terminal.paste.Pos != 0);
}

void TMainWindow::OnConnectClick(QObject* sender)
{
    // false means no link was opened, and the terminal state is left as it was.
    if (!ConnectCommand(sender != nullptr))
        return;
    // A new link shows what arrives at once, and the paste engine starts in
    // its careful mode as after an escape sequence.
    terminal.LastEscTime = Link.ConnectTime;
    terminal.keyboard.DisplayHold = false;
}

void TMainWindow::OnDisconnectClick()
{
    DisconnectCommand();
}

void TMainWindow::OnLogToFileClick()
{
    QFileDialog dialog(this, QStringLiteral("Save File As"), ProgramFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    // The last log file name is offered again; the dialog starts in the program's folder.
    if (!terminal.screen.Log.FileName.empty())
        dialog.selectFile(QString::fromStdString(terminal.screen.Log.FileName));
    // Cancel, or no file chosen, leaves logging off.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    StartLog(terminal.screen.Log, dialog.selectedFiles().first().toStdString());
}

void TMainWindow::OnStopLoggingClick()
{
    StopLog(terminal.screen.Log);
}

void TMainWindow::OnSelectCopyClick()
{
    // Sized to the whole screen of cells. For example, an 8x16 cell and 80x25 cells give a 640x400
    // view.
    SelectionView->resize(int(terminal.screen.CellWidth) * ScreenCols, int(terminal.screen.CellHeight) * ScreenRows);
    QFont font = ScreenFont;
    font.setBold(false);
    font.setUnderline(false);
    SelectionView->setFont(font);
    QPalette pal = SelectionView->palette();
    pal.setColor(QPalette::Base, ToQColor(clSilver));
    pal.setColor(QPalette::Text, Qt::black);
    SelectionView->setPalette(pal);
    // Each byte of the screen text is taken as one Latin-1 character.
    SelectionView->setPlainText(QString::fromLatin1(SelectionText(terminal.screen).c_str()));
    popupAttached_ = false;
    SelectionView->setEnabled(true);
    // A text box lies above the screen's pictures and the cursor block.
    SelectionView->raise();
    SelectionView->show();
    SelectionView->setFocus();
}

void TMainWindow::CloseSelectionView()
{
    // Undoes OnSelectCopyClick in reverse. It lowers the view below the screen's pictures and
    // shrinks it, then gives focus back to the window so keys reach the filter's normal path.
    SelectionView->clear();
    SelectionView->setEnabled(false);
    SelectionView->hide();
    SelectionView->lower();
    SelectionView->resize(94, 90);
    popupAttached_ = true;
    setFocus();
}

void TMainWindow::OnPasteClick(QObject* sender)
{
    // Only one paste runs at a time; a request made while one is in progress is ignored.
    if (terminal.paste.Pos != 0)
        return;
    std::string text;
    // Any sender other than the clipboard entry opens the file dialog. A cancelled dialog or an
    // empty clipboard passes an empty text to StartPasteFor.
    if (sender == PasteClipboardItem) {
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

void TMainWindow::OnCancelPasteClick()
{
    CancelPaste(terminal.paste);
}

void TMainWindow::OnFontColourClick(QObject* sender)
{
    const QAction* items[] = {FontRedItem, FontGreenItem, FontYellowItem, FontBlueItem,
                              FontMagentaItem, FontCyanItem, FontWhiteItem, SwapBlackWhiteItem};
    // Index i is both the position in FontColourMenu's actions, which relies on the entries being
    // added in this order, and, plus one, the colour number: Blue gives i 3 and colour 4. New
    // text's colour follows only when ChooseFontColour returns true. The frame repaints because
    // entry 0 may have changed.
    for (int i = 0; i < 8; ++i)
        if (sender == items[i]) {
            FontColourMenu->actions()[i]->setChecked(true);
            if (ChooseFontColour(terminal.screen.Colours, i + 1))
                terminal.screen.Foreground = terminal.screen.Colours.DefaultForeground;
            ScreenFrame->update();
        }
}

void TMainWindow::OnDimmingClick(QObject* sender)
{
    const QAction* items[] = {DimEnabledItem, DimBright1Item, DimBright2Item};
    // The dimming choice is passed as its index 0..2, matching DimItem at start-up.
    for (int i = 0; i < 3; ++i)
        if (sender == items[i]) {
            DimmingMenu->actions()[i]->setChecked(true);
            ChooseDimming(terminal.screen.Colours, i);
        }
}

void TMainWindow::OnPaletteEditorClick()
{
    RunPaletteEditor(terminal.screen.Colours);
    // The frame draws palette entry 0, which the editor may have changed.
    ScreenFrame->update();
}

void TMainWindow::OnClearResetClick(QObject* sender)
{
    // Clearing text covers the whole screen with 1-based cell coordinates. An unknown sender
    // changes nothing but still reaches the repaint check.
    if (sender == ClearGraphicsItem)
        GfxClearLayer(terminal.gfx);
    else if (sender == ClearTextItem)
        terminal.screen.ClearArea(1, 1, ScreenCols, ScreenRows);
    else if (sender == ClearRingItem)
        RxDiscard();
    else if (sender == ResetTerminalItem)
        ResetTerminal(terminal, false);
    // Repaints at once instead of waiting for the next tick.
    RepaintScreenIfChanged();
}

void TMainWindow::OnDiagnosticsClick(QObject* sender)
{
    const QAction* items[] = {DiagnosticsOffItem, DiagnosticsRxItem, DiagnosticsCodesItem};
    for (int i = 0; i < 3; ++i)
        if (sender == items[i]) {
            DiagnosticsMenu->actions()[i]->setChecked(true);
            // DiagnosticsMode becomes 0 (off), 1 (receive) or 2 (codes), by menu position.
            Flags.DiagnosticsMode = i;
        }
}

void TMainWindow::OnExitClick()
{
    // Goes through closeEvent like any other close.
    close();
}

// ---------------------------------------------------------------- screen font

void TMainWindow::OnScreenFontClick()
{
    const QFont saved = ScreenFont;
    bool ok = false;
    const QFont chosen = ScreenFontDialog(&ok, ScreenFont, this);
    // Cancel leaves the font and the layout unchanged.
    if (!ok)
        return;
    // The cell is measured from the plain face: bold, italic and underline are dropped.
    QFont font = chosen;
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    // Snap to a size the settings file can keep, so the next start measures
    // the same cell.
    ApplySettingsFontSize(font, FontSizeForSettings(chosen));
    uint32_t cw = 0, ch = 0;
    MeasureCell(font, cw, ch);
    // Without a screen the work area is 65536x65536, so only the window's own limits remain.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    // The border width and title height come from the gap between client and frame geometry. For
    // example, x 108 against a frame x of 100 gives 8.
    const int frameWidth = geometry().x() - frameGeometry().x();
    const int titleHeight = geometry().y() - frameGeometry().y();
    const TFontCheck check = CheckScreenFont(int(cw), int(ch), width(), height(), TextPicture.width, TextPicture.height,
                                             work.width(), work.height(), frameWidth, titleHeight);
    // A font that does not fit is reported, and nothing is applied.
    if (check.fit != FontFit::Fits) {
        ReportRejectedFont(check);
        ScreenFont = saved;
        return;
    }
    ApplyScreenFont(font);
}

void TMainWindow::ApplyScreenFont(const QFont& font)
{
    // The timers stop so no tick or paste runs while the layers are rebuilt and the window laid
    // out again. The cursor block is hidden first so it is not left painted at the old cell size.
    MainTick->stop();
    PasteTimer->stop();
    ReportTimer->stop();
    PaintCursorBlock(TCursorBlock{QRect(), CursorBlock.colour, false});
    ScreenFont = font;
    SetupLayers(terminal, font);
    // The size limits are lifted so LayoutFromCell can set the window's new size in either
    // direction.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    LayoutFromCell();
    // The keyboard-off sign stays right-aligned on the text picture. For example, text width 640
    // and sign width 32 give left 608.
    KeyboardOffSign.left = TextPicture.width - KeyboardOffSign.width;
    MainTick->start();
    PasteTimer->start();
    ReportTimer->start();
    // The terminal is reset only after the timers run again, and the new layers are shown at once.
    ResetTerminal(terminal, true);
    RepaintScreenIfChanged();
}
