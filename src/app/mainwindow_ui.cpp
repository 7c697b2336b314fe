#include "app/mainwindow_ui.h"

#include "base/clock.h"
#include "app/keystate_ui.h"
#include "app/statuslabel_ui.h"
#include "base/flags.h"
#include "base/messages.h"
#include "app/tick.h"
#include "colour/colourvalue.h"
#include "colour/palette.h"
#include "input/keyboard.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "options/screenimage.h"
#include "options/settings.h"
#include "serial/log.h"
#include "interp/gfxlayer.h"
#include "screen/screen.h"
#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QActionGroup>

#include <algorithm>


namespace {
void SetLabelColour(QLabel* label, uint32_t colour)
{
    QPalette pal = label->palette();
    if (colour == clNone) {
        label->setAutoFillBackground(false);
    } else {
        label->setAutoFillBackground(true);
        pal.setColor(QPalette::Window, ToQColor(colour));
    }
    label->setPalette(pal);
}

QFont StatusFont()
{
    QFont f(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(11);
    return f;
}

// The keyboard-off picture: a light-grey keyboard inside a red prohibition
// sign on black, which the panel treats as transparent.
QImage KeyboardOffPicture()
{
    QImage img(150, 150, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0xC8, 0xC8, 0xC8);
    p.setPen(QPen(grey, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(30, 52, 90, 46), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 8; ++k)
            p.drawRect(QRectF(37 + k * 10, 58 + row * 10, 6, 6));
    p.drawRect(QRectF(52, 88, 46, 5));
    const QColor red(255, 0, 0);
    p.setPen(QPen(red, 12));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(12, 12, 126, 126));
    p.drawLine(QPointF(30, 120), QPointF(120, 30));
    return img;
}

}

bool ForwardMouseEvent(TMainWindow* form, QObject* sender, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto* e = static_cast<QMouseEvent*>(event);
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    if (type == QEvent::MouseButtonPress)
        form->OnScreenMouseDown(sender, e->button(), e->modifiers(), x, y);
    else if (type == QEvent::MouseButtonRelease)
        form->OnScreenMouseUp(sender, e->button(), e->modifiers(), x, y);
    else
        form->OnScreenMouseMove(sender, e->modifiers(), x, y);
    return true;
}

// ---------------------------------------------------------------- panel parts

TScreenPanel::TScreenPanel(TMainWindow* form, QWidget* parent) : QWidget(parent), form_(form)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TScreenPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The text layer covers the whole panel; the panel's own grey shows only
    // where it does not.
    const TextLayer& text = form_->terminal.screen.TextCanvas;
    if (!form_->TextPicture.visible || text.Width() < width() || text.Height() < height())
        p.fillRect(rect(), ToQColor(clGray));
    PaintScreenLayers(form_->terminal, p, form_->TextPicture.visible, form_->GfxPicture.visible);
    if (form_->KeyboardOffSign.visible)
        p.drawImage(QPoint(form_->KeyboardOffSign.left, form_->KeyboardOffSign.top), form_->KeyboardOffBitmap);
    // The cursor block lies over everything the panel paints.
    const TCursorBlock& cursor = form_->CursorBlock;
    if (cursor.shown)
        p.fillRect(cursor.rect, ToQColor(cursor.colour));
}

bool TScreenPanel::event(QEvent* e)
{
    return ForwardMouseEvent(form_, this, e) || QWidget::event(e);
}

void TScreenFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(colours_.Palette[0]));
}

// ---------------------------------------------------------------- creation

TMainWindow::TMainWindow(QWidget* parent) : QWidget(parent)
{
    OnCreate();
}

TMainWindow::~TMainWindow() = default;

TMainWindow* MainWindowNow()
{
    // A window counts from its constructor's body (the settings file's boxes)
    // until its destructor's body has run; before and after, qobject_cast
    // sees only a QWidget.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TMainWindow*>(widget))
            return form;
    return nullptr;
}

void TMainWindow::BuildComponents()
{
    setObjectName(QStringLiteral("MainWindow"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clSilver));
    setPalette(pal);
    setAutoFillBackground(true);

    QLabel** labels[] = {&StatusCursor, &StatusRxAge, &StatusTxAge, &StatusFill, &StatusLink, &StatusLogging, &StatusPaste, &StatusModem};
    static const char* const names[] = {"StatusCursor", "StatusRxAge", "StatusTxAge", "StatusFill",
                                        "StatusLink",   "StatusLogging", "StatusPaste", "StatusModem"};
    static const int lefts[] = {0, 173, 220, 268, 310, 382, 454, 532};
    static const int widths[] = {161, 35, 35, 35, 65, 65, 65, 105};
    static const char* const captions[] = {"00 row=01 col=01 key=00", "00000", "00000", "NN%",
                                           "online", "logging", "[000000]", "dtr rts cts dsr"};
    static const char* const hints[] = {"", " time since last Rx ", " time since last Tx ", " Rx buffer usage ",
                                        "", "", " size of paste buffer ", ""};
    for (int i = 0; i < 8; ++i) {
        QLabel* l = new TStatusLabel(QString::fromLatin1(captions[i]), this);
        l->setObjectName(QString::fromLatin1(names[i]));
        l->setFont(StatusFont());
        l->setAlignment(Qt::AlignCenter);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(lp);
        l->setGeometry(lefts[i], 0, widths[i], 13);
        if (*hints[i])
            l->setToolTip(QString::fromLatin1(hints[i]));
        *labels[i] = l;
    }
    SetLabelColour(StatusFill, clGray);

    StatusSpacer = new QWidget(this);
    StatusSpacer->setObjectName(QStringLiteral("StatusSpacer"));
    ScreenFrame = new TScreenFrame(this, terminal.screen.Colours);
    ScreenFrame->setObjectName(QStringLiteral("ScreenFrame"));
    ScreenPanel = new TScreenPanel(this, this);
    ScreenPanel->setObjectName(QStringLiteral("ScreenPanel"));

    SelectionView = new QPlainTextEdit(ScreenPanel);
    SelectionView->setObjectName(QStringLiteral("SelectionView"));
    SelectionView->setReadOnly(true);
    SelectionView->setFrameStyle(QFrame::NoFrame);
    SelectionView->setLineWrapMode(QPlainTextEdit::NoWrap);
    SelectionView->document()->setDocumentMargin(0);
    SelectionView->setToolTip(QStringLiteral(" Select the text you want to copy using the mouse, \n"
                                     " then press control-C to copy it to the clipboard. \n"
                                     " When finished, press ENTER to exit this view. "));
    SelectionView->setGeometry(0, 0, 94, 90);

    KeyboardOffBitmap = KeyboardOffPicture();

    BellOverlay = new QFrame(ScreenPanel);
    BellOverlay->setObjectName(QStringLiteral("BellOverlay"));
    BellOverlay->setAutoFillBackground(true);
    QPalette p2 = BellOverlay->palette();
    p2.setColor(QPalette::Window, ToQColor(clSilver));
    BellOverlay->setPalette(p2);
    auto* p2layout = new QVBoxLayout(BellOverlay);
    p2layout->setContentsMargins(20, 20, 20, 20);
    BellOverlayText = new QLabel(BellOverlay);
    BellOverlayText->setObjectName(QStringLiteral("BellOverlayText"));
    p2layout->addWidget(BellOverlayText);
    BellOverlay->hide();

    MainTick = new QTimer(this);
    MainTick->setTimerType(Qt::PreciseTimer);
    MainTick->setInterval(MainTickInterval);
    connect(MainTick, &QTimer::timeout, this, &TMainWindow::OnMainTick);
    if (const int wakeFd = OpenReaderWake(); wakeFd >= 0) {
        readerWake_ = new QSocketNotifier(wakeFd, QSocketNotifier::Read, this);
        connect(readerWake_, &QSocketNotifier::activated, this, &TMainWindow::OnReaderWake);
    }
    PaintTimer = new QTimer(this);
    PaintTimer->setSingleShot(true);
    PaintTimer->setTimerType(Qt::PreciseTimer);
    connect(PaintTimer, &QTimer::timeout, this, &TMainWindow::OnPaintTimer);
    PasteTimer = new QTimer(this);
    PasteTimer->setTimerType(Qt::PreciseTimer);
    PasteTimer->setInterval(300);
    connect(PasteTimer, &QTimer::timeout, this, &TMainWindow::OnPasteTimer);
    ReportTimer = new QTimer(this);
    ReportTimer->setTimerType(Qt::PreciseTimer);
    ReportTimer->setInterval(300);
    connect(ReportTimer, &QTimer::timeout, this, &TMainWindow::OnReportTimer);
}

void TMainWindow::BuildPopupMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(PopupMenu, &QMenu::aboutToShow, this, &TMainWindow::OnPopupMenuShow);

    auto item = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto submenu = [this](const char* name, const char* caption) {
        QMenu* m = PopupMenu->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto radioGroup = [this](std::initializer_list<QAction*> actions, QAction* checked) {
        auto* group = new QActionGroup(this);
        for (QAction* a : actions) {
            a->setCheckable(true);
            group->addAction(a);
        }
        checked->setChecked(true);
    };

    ConnectItem = item(PopupMenu, "ConnectItem", "CONNECT");
    DisconnectItem = item(PopupMenu, "DisconnectItem", "DISCONNECT");
    LogToFileItem = item(PopupMenu, "LogToFileItem", "LOG to file");
    StopLoggingItem = item(PopupMenu, "StopLoggingItem", "STOP logging");
    SelectCopyItem = item(PopupMenu, "SelectCopyItem", "select/copy text");
    PasteMenu = submenu("PasteMenu", "paste");
    PasteClipboardItem = item(PasteMenu, "PasteClipboardItem", "from clipboard");
    PasteFileItem = item(PasteMenu, "PasteFileItem", "from text file");
    CancelPasteItem = item(PopupMenu, "CancelPasteItem", "CANCEL paste");
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("FontDivider"));
    ScreenFontItem = item(PopupMenu, "ScreenFontItem", "screen font");
    FontColourMenu = submenu("FontColourMenu", "font colour");
    FontRedItem = item(FontColourMenu, "FontRedItem", "Red");
    FontGreenItem = item(FontColourMenu, "FontGreenItem", "Green");
    FontYellowItem = item(FontColourMenu, "FontYellowItem", "Yellow");
    FontBlueItem = item(FontColourMenu, "FontBlueItem", "Blue");
    FontMagentaItem = item(FontColourMenu, "FontMagentaItem", "Magenta");
    FontCyanItem = item(FontColourMenu, "FontCyanItem", "Cyan");
    FontWhiteItem = item(FontColourMenu, "FontWhiteItem", "WHITE");
    SwapBlackWhiteItem = item(FontColourMenu, "SwapBlackWhiteItem", "swap B/W");
    radioGroup({FontRedItem, FontGreenItem, FontYellowItem, FontBlueItem, FontMagentaItem, FontCyanItem, FontWhiteItem, SwapBlackWhiteItem},
               FontWhiteItem);
    DimmingMenu = submenu("DimmingMenu", "dimmable text");
    DimEnabledItem = item(DimmingMenu, "DimEnabledItem", "enabled");
    DimBright1Item = item(DimmingMenu, "DimBright1Item", "bright #1");
    DimBright2Item = item(DimmingMenu, "DimBright2Item", "bright #2");
    radioGroup({DimEnabledItem, DimBright1Item, DimBright2Item}, DimEnabledItem);
    PaletteEditorItem = item(PopupMenu, "PaletteEditorItem", "palette editor");
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("ClearDivider"));
    ClearResetMenu = submenu("ClearResetMenu", "clear/reset");
    ClearGraphicsItem = item(ClearResetMenu, "ClearGraphicsItem", "graphics layer");
    ClearTextItem = item(ClearResetMenu, "ClearTextItem", "text layer");
    ClearRingItem = item(ClearResetMenu, "ClearRingItem", "ring buffer");
    ResetTerminalItem = item(ClearResetMenu, "ResetTerminalItem", "RESET terminal");
    DiagnosticsMenu = submenu("DiagnosticsMenu", "diagnostics");
    DiagnosticsOffItem = item(DiagnosticsMenu, "DiagnosticsOffItem", "off");
    DiagnosticsRxItem = item(DiagnosticsMenu, "DiagnosticsRxItem", "Rx Data -> console");
    DiagnosticsCodesItem = item(DiagnosticsMenu, "DiagnosticsCodesItem", "VT and GFX codes");
    radioGroup({DiagnosticsOffItem, DiagnosticsRxItem, DiagnosticsCodesItem}, DiagnosticsOffItem);
    ExitItem = item(PopupMenu, "ExitItem", "exit");
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("TitleDivider"));
    TitleItem = item(PopupMenu, "TitleItem", "Kestrix64");

    connect(ConnectItem, &QAction::triggered, this, [this] { OnConnectClick(ConnectItem); });
    connect(DisconnectItem, &QAction::triggered, this, &TMainWindow::OnDisconnectClick);
    connect(LogToFileItem, &QAction::triggered, this, &TMainWindow::OnLogToFileClick);
    connect(StopLoggingItem, &QAction::triggered, this, &TMainWindow::OnStopLoggingClick);
    connect(SelectCopyItem, &QAction::triggered, this, &TMainWindow::OnSelectCopyClick);
    for (QAction* a : {PasteClipboardItem, PasteFileItem})
        connect(a, &QAction::triggered, this, [this, a] { OnPasteClick(a); });
    connect(CancelPasteItem, &QAction::triggered, this, &TMainWindow::OnCancelPasteClick);
    connect(ScreenFontItem, &QAction::triggered, this, &TMainWindow::OnScreenFontClick);
    for (QAction* a : FontColourMenu->actions())
        connect(a, &QAction::triggered, this, [this, a] { OnFontColourClick(a); });
    for (QAction* a : DimmingMenu->actions())
        connect(a, &QAction::triggered, this, [this, a] { OnDimmingClick(a); });
    connect(PaletteEditorItem, &QAction::triggered, this, &TMainWindow::OnPaletteEditorClick);
    for (QAction* a : ClearResetMenu->actions())
        connect(a, &QAction::triggered, this, [this, a] { OnClearResetClick(a); });
    for (QAction* a : DiagnosticsMenu->actions())
        connect(a, &QAction::triggered, this, [this, a] { OnDiagnosticsClick(a); });
    connect(ExitItem, &QAction::triggered, this, &TMainWindow::OnExitClick);
}

void TMainWindow::LayoutFromCell()
{
    const int labelHeight = QFontMetrics(StatusCursor->font()).height();
    const TScreen& screen = terminal.screen;
    const int cw = int(screen.CellWidth);
    const int ch = int(screen.CellHeight);

    ScreenFrame->setGeometry(0, labelHeight + 4, ScreenCols * cw + 4, ScreenRows * ch + 4);
    ScreenPanel->setGeometry(ScreenFrame->x() + 2, ScreenFrame->y() + 2, ScreenCols * cw, ScreenRows * ch);
    const int pixelWidth = int(screen.PixelWidth());
    const int pixelHeight = int(screen.PixelHeight());
    TextPicture = TPanelPicture{TextPicture.visible, 0, 0, pixelWidth, pixelHeight};
    GfxPicture = TPanelPicture{GfxPicture.visible, 0, 0, pixelWidth, pixelHeight};
    KeyboardOffSign.width = KeyboardOffBitmap.width();
    KeyboardOffSign.height = KeyboardOffBitmap.height();
    CursorBlock.rect.setSize(QSize(cw, ch));
    setFixedSize(ScreenFrame->width(), ScreenFrame->y() + ScreenFrame->height());
}

void TMainWindow::OnCreate()
{
    BuildComponents();
    BuildPopupMenu();
    // Before the settings and palette files are read: their errors show in
    // boxes, not on standard error.
    InstallMessageBoxes();

    // 1. Caption and title.
    setWindowTitle(QStringLiteral("Kestrix64"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrix64"));

    // 2. Settings, or the built-in palette.
    LoadStartupSettings();

    // 3. Cell metrics from the screen font.
    terminal.screen.SetupTextLayer(ScreenFont);

    // 4. The palette file beside the program.
    LoadStartupPaletteFile();

    // 6-7. The status strip.
    const int statusHeight = QFontMetrics(StatusFont()).height();
    StatusSpacer->setGeometry(0, 0, 644, statusHeight + 4);
    // Fixed sizes: a new caption then repaints its label and asks the window
    // for no new layout.
    for (QLabel* l : {StatusCursor, StatusRxAge, StatusTxAge, StatusFill, StatusLink, StatusLogging, StatusPaste, StatusModem}) {
        l->setGeometry(l->x() + 2, l->y() + 2, l->width(), QFontMetrics(l->font()).height());
        l->setFixedSize(l->size());
    }

    // 8-14, 21. Frame, panel, layers, cursor block and window size.
    LayoutFromCell();
    GfxPicture.visible = true;
    KeyboardOffSign.visible = false;

    // 15. Status colours.
    SetLabelColour(StatusLink, clLime);
    SetLabelColour(StatusLogging, clYellow);
    SetLabelColour(StatusPaste, clAqua);

    // 16. The bell overlay.
    QFont bellFont(QStringLiteral("Monospace"));
    bellFont.setStyleHint(QFont::Monospace);
    bellFont.setBold(true);
    bellFont.setPointSize(16);
    BellOverlayText->setFont(bellFont);
    BellOverlay->move(0, 0);

    // 18. The view is disabled and hidden until opened.
    SelectionView->setEnabled(false);
    SelectionView->hide();

    // 22. Centred on the work area of the window's monitor.
    if (QScreen* s = screen()) {
        const QRect work = s->availableGeometry();
        move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
    }

    // 23. Screen contents.
    TScreen& screen = terminal.screen;
    screen.ClearArea(1, 1, ScreenCols, ScreenRows);
    GfxInk(terminal.gfx, 255, 0, 0, 1);
    SetupGfxLayer(terminal.gfx, int(screen.PixelWidth()), int(screen.PixelHeight()));
    GfxClearLayer(terminal.gfx);
    GfxPicture.visible = terminal.gfx.GfxLayerVisible;
    screen.MoveCursor(1, 1);

    // 24. Fully transparent until the main tick fades the window in.
    SetAlphaBlendValue(0);

    // Key preview and idle notifications.
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TMainWindow::OnApplicationIdle);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            OnApplicationActivate();
        else
            OnApplicationDeactivate();
    });

    // 25. The worker threads.
    StartWorkerThreads();

    // A start-up box (palette file) may have activated the application
    // already: no state change follows when it closes, so take that first
    // activation once the event loop runs.
    if (qApp->applicationState() == Qt::ApplicationActive)
        QMetaObject::invokeMethod(this, &TMainWindow::OnApplicationActivate, Qt::QueuedConnection);
}

void TMainWindow::SetAlphaBlendValue(int alpha)
{
    alpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

// ---------------------------------------------------------------- application events

void TMainWindow::OnApplicationActivate()
{
    if (firstActivation_) {
        firstActivation_ = false;
        BellOverlay->hide();
        SelectionView->lower();
        const uint64_t now = NowMs();
        Link.LastRxTime = now;
        Link.LastTxTime = now;
        terminal.LastEscTime = now;
        terminal.paste.StartTime = now;
        terminal.paste.LastTime = now;
        Link.ConnectTime = now;
        Link.SerialHeartbeat = now;
        terminal.keyboard.LastKeyTime = now;
        TickState.LastIdleTime = now;
        MainTick->start();
        PasteTimer->start();
        ReportTimer->start();
    }
    WindowActive = true;
    keyStateStale_ = true;
    WakeMainTick();
}

void TMainWindow::OnApplicationDeactivate()
{
    WindowActive = false;
    keyStateStale_ = true;
    WakeMainTick();
}

void TMainWindow::OnApplicationIdle()
{
    TickState.LastIdleTime = NowMs();
}

// ---------------------------------------------------------------- main tick

void TMainWindow::OnMainTick()
{
    if (TickThrottled(TickState))
        return;
    const uint64_t tickStart = NowMs();
    if (TickState.FadeInActive) {
        const int alpha = FadeInStep(TickState, alpha_);
        if (alpha != alpha_)
            SetAlphaBlendValue(alpha);
    }
    // A link the serial thread found broken is closed here, before the
    // caption and the strip show the link.
    ServeLinkFailure();
    UpdateCaption();
    UpdateBellOverlay();
    UpdateKeyboardOffPicture();
    fillPercent_ = ReceiveFillPercent();
    FollowFillLevel(terminal, fillPercent_);
    ServeScrollUpRequest(terminal);
    ringStats_.Serve(DrainReceiveRing(terminal, tickStart), terminal.screen.SkipDraw);
    ServePaintCycle();
    ScheduleMainTick();
}

bool TMainWindow::TickBusy() const
{
    const Terminal& t = terminal;
    const auto recent = [](uint64_t stamp) { return ElapsedMs(stamp) < QuietAfterMs; };
    // Received bytes wake the tick themselves: a stream the tick keeps up
    // with is taken as each pass of the serial thread brings it, and only a
    // backlog keeps the regular interval.
    return TickState.FadeInActive || bellOverlayRemaining_ > 0 || t.keyboard.ScrollUpRequest || t.paste.Pos != 0 ||
           t.screen.SkipDraw || RxHeld() > 0 || Link.FailurePending.load() || recent(Link.LastTxTime.load()) ||
           recent(t.keyboard.LastKeyTime) || recent(lastUserInput_);
}

int64_t TMainWindow::MsToNextShownChange() const
{
    return std::min(MsToNextBlinkPhase(NowMs()), MsToNextStripChange(terminal, SerialStalled()));
}

void TMainWindow::ScheduleMainTick()
{
    // A stopped tick stays stopped (font change; tests drive it by hand).
    if (!MainTick->isActive())
        return;
    // Without the serial thread's wake-up the tick never sleeps long.
    bool busy = !readerWake_ || TickBusy();
    if (!busy) {
        // Ask for the wake first, then look again: bytes stored in between
        // are seen now or wake us.
        ReaderSleeps();
        busy = TickBusy();
    }
    const int interval = NextTickInterval(busy, busy ? 0 : MsToNextShownChange());
    // At the regular interval the timer keeps its own rhythm.
    if (interval != MainTickInterval || MainTick->interval() != MainTickInterval)
        MainTick->start(interval);
}

bool TMainWindow::TickSleeping() const
{
    return MainTick->isActive() && MainTick->interval() != MainTickInterval;
}

void TMainWindow::WakeMainTick()
{
    lastUserInput_ = NowMs();
    if (TickSleeping())
        MainTick->start(MainTickInterval);
}

void TMainWindow::OnReaderWake()
{
    TakeReaderWake();
    // Received bytes are taken at once.
    if (TickSleeping())
        OnMainTick();
}

// ---------------------------------------------------------------- paint cycle

void TMainWindow::OnPaintTimer()
{
    ServePaintCycle();
}

void TMainWindow::ServePaintCycle()
{
    UpdateCursorColour();
    const TPaintState now = PaintStateNow();
    if (now == shown_)
        return;
    // While changes keep coming, cycles keep their spacing; a change that
    // comes too soon is painted when the cycle is due, with what the screen
    // holds then.
    const int64_t since = ElapsedMs(lastPaintCycle_);
    const int spacing = PaintSpacingMs();
    if (since < spacing) {
        if (!PaintTimer->isActive())
            PaintTimer->start(int(spacing - since));
        return;
    }
    PaintTimer->stop();
    Paint(now);
}

int TMainWindow::PaintSpacingMs() const
{
    // A cycle that repainted the whole panel (whole screens scrolled by, the
    // screen was cleared, the graphics layer changed) costs the most, and
    // while whole screens scroll by nobody reads the frames in between: the
    // next cycle then comes half as late again.
    return wholePanelPainted_ ? PaintCycleSpacingMs * 3 / 2 : PaintCycleSpacingMs;
}

TPaintState TMainWindow::PaintStateNow()
{
    TickState.BlinkPhase = BlinkPhaseAt(NowMs());
    TPaintState now;
    now.layers = LayersNow();
    now.cursor = CursorBlockNow();
    now.status = StatusInputsNow(terminal, fillPercent_, SerialStalled(), TickState.BlinkPhase, ModemLinesForPaint());
    return now;
}

TCursorBlock TMainWindow::CursorBlockNow() const
{
    const TScreen& screen = terminal.screen;
    TCursorBlock block;
    const int y = (std::clamp(screen.CursorRow, 1, ScreenRows) - 1) * int(screen.CellHeight);
    const int x = (std::clamp(screen.CursorCol, 1, ScreenCols) - 1) * int(screen.CellWidth);
    block.rect = QRect(x, y, int(screen.CellWidth), int(screen.CellHeight));
    block.colour = cursorColour_;
    // The block blinks with the phase; a move shows it at once until the
    // next phase. Between the two it stays as it is.
    block.shown = CursorBlock.shown;
    if (TickState.BlinkPhase != TickState.LastBlinkPhase || screen.CursorMoved)
        block.shown = (TickState.BlinkPhase < 2 || screen.CursorMoved) && screen.CursorEnabled && terminal.paste.Pos == 0;
    return block;
}

TModemLines TMainWindow::ModemLinesForPaint()
{
    // The strip cannot show a change faster than the paint cycles do.
    if (modemLinesTime_ == 0 || ElapsedMs(modemLinesTime_) >= PaintCycleSpacingMs) {
        modemLines_ = ModemLinesNow();
        modemLinesTime_ = NowMs();
    }
    return modemLines_;
}

void TMainWindow::Paint(const TPaintState& now)
{
    // The panel, the cursor block and the strip are marked together, so Qt
    // paints them in one cycle.
    PaintScreenChanges(now.layers);
    PaintCursorBlock(now.cursor);
    if (now.status != shown_.status)
        PaintStatusStrip(*now.status);
    ShowPointerShape();
    terminal.screen.CursorMoved = false;
    TickState.LastBlinkPhase = TickState.BlinkPhase;
    shown_ = now;
    lastPaintCycle_ = NowMs();
}

TLayersShown TMainWindow::LayersNow() const
{
    return {terminal.screen.TextCanvas.Generation(), GfxGeneration(terminal.gfx), terminal.gfx.GfxLayerVisible};
}

void TMainWindow::ShowLayers(const TLayersShown& now)
{
    shown_.layers = now;
    GfxPicture.visible = now.gfxVisible;
}

void TMainWindow::PaintScreenChanges(const TLayersShown& now)
{
    wholePanelPainted_ = false;
    if (now == shown_.layers)
        return;
    const TextChanges changes = terminal.screen.TextCanvas.TakeChanges();
    // Only the text layer's changes are known row by row.
    const bool onlyText = now.gfxGeneration == shown_.layers.gfxGeneration &&
                          now.gfxVisible == shown_.layers.gfxVisible && TextPicture.visible;
    ShowLayers(now);
    if (!onlyText || changes.all) {
        ScreenPanel->update();
        wholePanelPainted_ = true;
        return;
    }
    const int cellHeight = int(terminal.screen.CellHeight);
    uint32_t rows = changes.changedRows;
    if (changes.scrolledUp != 0) {
        // The graphics layer does not scroll with the text: its drawn rows
        // are painted anew where the move carried them and where they are.
        const uint32_t drawn = now.gfxVisible ? GfxDrawnCellRows(terminal.gfx, cellHeight) : 0;
        const int k = changes.scrolledUp;
        rows |= drawn | (k > 0 ? drawn >> k : (drawn << -k) & ((1u << ScreenRows) - 1));
        const int dy = -changes.scrolledUp * cellHeight;
        ScreenPanel->scroll(0, dy, ScreenPanel->rect());
        // What lies over the text moved with it: paint it anew where it was
        // carried and where it belongs.
        if (CursorBlock.shown) {
            ScreenPanel->update(CursorBlock.rect.translated(0, dy));
            ScreenPanel->update(CursorBlock.rect);
        }
        if (KeyboardOffSign.visible) {
            const QRect sign(KeyboardOffSign.left, KeyboardOffSign.top, KeyboardOffSign.width, KeyboardOffSign.height);
            ScreenPanel->update(sign.translated(0, dy));
            ScreenPanel->update(sign);
        }
    }
    for (int row = 1; row <= ScreenRows; ++row)
        if (rows & (1u << (row - 1)))
            ScreenPanel->update(0, (row - 1) * cellHeight, ScreenPanel->width(), cellHeight);
}

void TMainWindow::PaintCursorBlock(const TCursorBlock& now)
{
    if (now == CursorBlock)
        return;
    if (CursorBlock.shown)
        ScreenPanel->update(CursorBlock.rect);
    if (now.shown)
        ScreenPanel->update(now.rect);
    CursorBlock = now;
}

void TMainWindow::ShowPointerShape()
{
    const Qt::CursorShape pointer = SerialStalled() ? Qt::BusyCursor : Qt::ArrowCursor;
    if (ScreenPanel->cursor().shape() != pointer)
        ScreenPanel->setCursor(pointer);
}

void TMainWindow::UpdateCursorColour()
{
    // Each question to the X server is a round trip that wakes it: ask after
    // our own key events and focus changes, and otherwise four times a second
    // (Caps Lock may be switched in another window), not on every tick.
    if (keyStateStale_ || ElapsedMs(keyStateTime_) >= 250) {
        keyState_ = QueryKeyState();
        keyStateTime_ = NowMs();
        keyStateStale_ = false;
    }
    cursorColour_ = keyState_.shiftHeld != keyState_.capsLockOn ? clLime : clRed;
}

void TMainWindow::EnableLinuxConsole()
{
    terminal.console.enabled = true;
    TickState.ShownLinkState = -1; // the title again, with its suffix
    UpdateCaption();
}

void TMainWindow::UpdateCaption()
{
    const int state = Link.LinkState.load();
    if (state == TickState.ShownLinkState)
        return;
    std::string caption, title;
    if (CaptionForLink(state, caption, title)) {
        // The user sees from the window's title that the mode is on.
        title += LinuxConsoleTitleSuffix(terminal);
        caption += LinuxConsoleTitleSuffix(terminal);
        setWindowTitle(QString::fromStdString(caption));
        ApplicationTitle = title;
    }
    TickState.ShownLinkState = state;
}

void TMainWindow::UpdateBellOverlay()
{
    if (bellOverlayRemaining_ == 0)
        return;
    bellOverlayRemaining_ = std::max(bellOverlayRemaining_ - MainTickInterval, 0);
    if (bellOverlayRemaining_ == 0) {
        BellOverlay->hide();
        BellOverlay->move(0, 0);
    }
}

void TMainWindow::UpdateKeyboardOffPicture()
{
    const bool changed = KeyboardOffSign.visible == (WindowActive && !Flags.DialogOpen);
    if (WindowActive && !Flags.DialogOpen) {
        if (KeyboardOffSign.visible) {
            KeyboardOffSign.visible = false;
            KeyboardOffSign.left = 0;
        }
    } else if (!KeyboardOffSign.visible) {
        KeyboardOffSign.left = TextPicture.width - KeyboardOffSign.width;
        KeyboardOffSign.visible = true;
    }
    if (changed)
        ScreenPanel->update();
}

void TMainWindow::RepaintScreenIfChanged()
{
    const TLayersShown now = LayersNow();
    if (now == shown_.layers)
        return;
    ShowLayers(now);
    terminal.screen.TextCanvas.TakeChanges(); // all of it is painted anew
    ScreenPanel->update();
}

// ---------------------------------------------------------------- shutdown

void TMainWindow::closeEvent(QCloseEvent* event)
{
    if (!destroyed_)
        OnDestroy();
    event->accept();
}

void TMainWindow::OnDestroy()
{
    destroyed_ = true;
    terminal.screen.Log.Active = false;
    Link.LinkState = LinkNone;
    Flags.DiagnosticsMode = 0;
    SaveSettings(ProgramSettings(terminal.screen.Colours, ScreenFont, Bell));
    StopLog(terminal.screen.Log);
    ClosePort();
    for (int alpha = alpha_; alpha > 0;) {
        const uint64_t t0 = NowMs();
        alpha = std::max(alpha - 12, 0);
        SetAlphaBlendValue(alpha);
        while (ElapsedMs(t0) < 16)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    SleepMs(100);
}
