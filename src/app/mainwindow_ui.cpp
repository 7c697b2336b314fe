#include "app/mainwindow_ui.h"

#include "base/clock.h"
#include "app/keystate_ui.h"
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
#include <QTimer>
#include <QVBoxLayout>
#include <QActionGroup>

#include <algorithm>

TForm1* Form1 = nullptr;
bool WindowActive = false;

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

bool ForwardMouseEvent(TForm1* form, QObject* sender, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto* e = static_cast<QMouseEvent*>(event);
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    if (type == QEvent::MouseButtonPress)
        form->Panel1MouseDown(sender, e->button(), e->modifiers(), x, y);
    else if (type == QEvent::MouseButtonRelease)
        form->Panel1MouseUp(sender, e->button(), e->modifiers(), x, y);
    else
        form->Panel1MouseMove(sender, e->modifiers(), x, y);
    return true;
}

// ---------------------------------------------------------------- panel parts

TScreenPanel::TScreenPanel(TForm1* form, QWidget* parent) : QWidget(parent), form_(form)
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
    if (!form_->Image1.visible || text.Width() < width() || text.Height() < height())
        p.fillRect(rect(), ToQColor(clGray));
    PaintScreenLayers(form_->terminal, p, form_->Image1.visible, form_->Image2.visible);
    if (form_->Image3.visible)
        p.drawImage(QPoint(form_->Image3.left, form_->Image3.top), form_->Image3Picture);
}

bool TScreenPanel::event(QEvent* e)
{
    return ForwardMouseEvent(form_, this, e) || QWidget::event(e);
}

TCursorLabel::TCursorLabel(TForm1* form, QWidget* parent) : QLabel(parent), form_(form)
{
    setMouseTracking(true);
}

bool TCursorLabel::event(QEvent* e)
{
    return ForwardMouseEvent(form_, this, e) || QLabel::event(e);
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(Palette[0]));
}

// ---------------------------------------------------------------- creation

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildComponents()
{
    setObjectName(QStringLiteral("Form1"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clSilver));
    setPalette(pal);
    setAutoFillBackground(true);

    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
    static const int lefts[] = {0, 173, 220, 268, 310, 382, 454, 532};
    static const int widths[] = {161, 35, 35, 35, 65, 65, 65, 105};
    static const char* const captions[] = {"00 row=01 col=01 key=00", "00000", "00000", "NN%",
                                           "online", "logging", "[000000]", "dtr rts cts dsr"};
    static const char* const hints[] = {"", " time since last Rx ", " time since last Tx ", " Rx buffer usage ",
                                        "", "", " size of paste buffer ", ""};
    for (int i = 0; i < 8; ++i) {
        QLabel* l = new QLabel(QString::fromLatin1(captions[i]), this);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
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
    SetLabelColour(Label4, clGray);

    Bevel1 = new QWidget(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Shape1 = new TShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Panel1 = new TScreenPanel(this, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->document()->setDocumentMargin(0);
    Memo1->setToolTip(QStringLiteral(" Select the text you want to copy using the mouse, \n"
                                     " then press control-C to copy it to the clipboard. \n"
                                     " When finished, press ENTER to exit this view. "));
    Memo1->setGeometry(0, 0, 94, 90);

    Image3Picture = KeyboardOffPicture();

    VTcursor = new TCursorLabel(this, Panel1);
    VTcursor->setObjectName(QStringLiteral("VTcursor"));
    VTcursor->setText(QStringLiteral("_"));
    VTcursor->setAutoFillBackground(true);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    QPalette p2 = Panel2->palette();
    p2.setColor(QPalette::Window, ToQColor(clSilver));
    Panel2->setPalette(p2);
    auto* p2layout = new QVBoxLayout(Panel2);
    p2layout->setContentsMargins(20, 20, 20, 20);
    Label9 = new QLabel(Panel2);
    Label9->setObjectName(QStringLiteral("Label9"));
    p2layout->addWidget(Label9);
    Panel2->hide();

    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(Timer1Interval);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer3 = new QTimer(this);
    Timer3->setTimerType(Qt::PreciseTimer);
    Timer3->setInterval(300);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    Timer4 = new QTimer(this);
    Timer4->setTimerType(Qt::PreciseTimer);
    Timer4->setInterval(300);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
}

void TForm1::BuildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);

    auto item = [this](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto submenu = [this](const char* name, const char* caption) {
        QMenu* m = PopupMenu1->addMenu(QString::fromLatin1(caption));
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

    MenuItem1A = item(PopupMenu1, "MenuItem1A", "CONNECT");
    MenuItem1B = item(PopupMenu1, "MenuItem1B", "DISCONNECT");
    MenuItem2A = item(PopupMenu1, "MenuItem2A", "LOG to file");
    MenuItem2B = item(PopupMenu1, "MenuItem2B", "STOP logging");
    MenuItem3 = item(PopupMenu1, "MenuItem3", "select/copy text");
    MenuItem4A = submenu("MenuItem4A", "paste");
    MenuItem4A1 = item(MenuItem4A, "MenuItem4A1", "from clipboard");
    MenuItem4A2 = item(MenuItem4A, "MenuItem4A2", "from text file");
    MenuItem4B = item(PopupMenu1, "MenuItem4B", "CANCEL paste");
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("MenuDivider1"));
    MenuItem5 = item(PopupMenu1, "MenuItem5", "screen font");
    MenuItem6 = submenu("MenuItem6", "font colour");
    MenuItem6A = item(MenuItem6, "MenuItem6A", "Red");
    MenuItem6B = item(MenuItem6, "MenuItem6B", "Green");
    MenuItem6C = item(MenuItem6, "MenuItem6C", "Yellow");
    MenuItem6D = item(MenuItem6, "MenuItem6D", "Blue");
    MenuItem6E = item(MenuItem6, "MenuItem6E", "Magenta");
    MenuItem6F = item(MenuItem6, "MenuItem6F", "Cyan");
    MenuItem6G = item(MenuItem6, "MenuItem6G", "WHITE");
    MenuItem6H = item(MenuItem6, "MenuItem6H", "swap B/W");
    radioGroup({MenuItem6A, MenuItem6B, MenuItem6C, MenuItem6D, MenuItem6E, MenuItem6F, MenuItem6G, MenuItem6H},
               MenuItem6G);
    MenuItem7 = submenu("MenuItem7", "dimmable text");
    MenuItem7A = item(MenuItem7, "MenuItem7A", "enabled");
    MenuItem7B = item(MenuItem7, "MenuItem7B", "bright #1");
    MenuItem7C = item(MenuItem7, "MenuItem7C", "bright #2");
    radioGroup({MenuItem7A, MenuItem7B, MenuItem7C}, MenuItem7A);
    MenuItem8 = item(PopupMenu1, "MenuItem8", "palette editor");
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("MenuDivider2"));
    MenuItem9 = submenu("MenuItem9", "clear/reset");
    MenuItem9A = item(MenuItem9, "MenuItem9A", "graphics layer");
    MenuItem9B = item(MenuItem9, "MenuItem9B", "text layer");
    MenuItem9C = item(MenuItem9, "MenuItem9C", "ring buffer");
    MenuItem9D = item(MenuItem9, "MenuItem9D", "RESET terminal");
    MenuItem10 = submenu("MenuItem10", "diagnostics");
    MenuItem10A = item(MenuItem10, "MenuItem10A", "off");
    MenuItem10B = item(MenuItem10, "MenuItem10B", "Rx Data -> console");
    MenuItem10C = item(MenuItem10, "MenuItem10C", "VT and GFX codes");
    radioGroup({MenuItem10A, MenuItem10B, MenuItem10C}, MenuItem10A);
    MenuItem11 = item(PopupMenu1, "MenuItem11", "exit");
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("MenuDivider3"));
    MenuItem12 = item(PopupMenu1, "MenuItem12", "Kestrix64");

    connect(MenuItem1A, &QAction::triggered, this, [this] { MenuItem1AClick(MenuItem1A); });
    connect(MenuItem1B, &QAction::triggered, this, &TForm1::MenuItem1BClick);
    connect(MenuItem2A, &QAction::triggered, this, &TForm1::MenuItem2AClick);
    connect(MenuItem2B, &QAction::triggered, this, &TForm1::MenuItem2BClick);
    connect(MenuItem3, &QAction::triggered, this, &TForm1::MenuItem3Click);
    for (QAction* a : {MenuItem4A1, MenuItem4A2})
        connect(a, &QAction::triggered, this, [this, a] { MenuItem4A1and2Click(a); });
    connect(MenuItem4B, &QAction::triggered, this, &TForm1::MenuItem4BClick);
    connect(MenuItem5, &QAction::triggered, this, &TForm1::MenuItem5Click);
    for (QAction* a : MenuItem6->actions())
        connect(a, &QAction::triggered, this, [this, a] { MenuItem6MultiClick(a); });
    for (QAction* a : MenuItem7->actions())
        connect(a, &QAction::triggered, this, [this, a] { MenuItem7MultiClick(a); });
    connect(MenuItem8, &QAction::triggered, this, &TForm1::MenuItem8Click);
    for (QAction* a : MenuItem9->actions())
        connect(a, &QAction::triggered, this, [this, a] { MenuItem9MultiClick(a); });
    for (QAction* a : MenuItem10->actions())
        connect(a, &QAction::triggered, this, [this, a] { MenuItem10MultiClick(a); });
    connect(MenuItem11, &QAction::triggered, this, &TForm1::MenuItem11Click);
}

void TForm1::LayoutFromCell()
{
    const int labelHeight = QFontMetrics(Label1->font()).height();
    const TScreen& screen = terminal.screen;
    const int cw = int(screen.CellWidth);
    const int ch = int(screen.CellHeight);

    Shape1->setGeometry(0, labelHeight + 4, ScreenCols * cw + 4, ScreenRows * ch + 4);
    Panel1->setGeometry(Shape1->x() + 2, Shape1->y() + 2, ScreenCols * cw, ScreenRows * ch);
    const int pixelWidth = int(screen.PixelWidth());
    const int pixelHeight = int(screen.PixelHeight());
    Image1 = TImage{Image1.visible, 0, 0, pixelWidth, pixelHeight};
    Image2 = TImage{Image2.visible, 0, 0, pixelWidth, pixelHeight};
    Image3.width = Image3Picture.width();
    Image3.height = Image3Picture.height();
    VTcursor->setFont(ScreenFont);
    VTcursor->resize(cw, ch);
    setFixedSize(Shape1->width(), Shape1->y() + Shape1->height());
}

void TForm1::FormCreate()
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
    Bevel1->setGeometry(0, 0, 644, statusHeight + 4);
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8})
        l->setGeometry(l->x() + 2, l->y() + 2, l->width(), QFontMetrics(l->font()).height());

    // 8-14, 21. Frame, panel, layers, cursor block and window size.
    LayoutFromCell();
    Image2.visible = true;
    Image3.visible = false;
    SetLabelColour(VTcursor, clRed);
    QPalette cp = VTcursor->palette();
    cp.setColor(QPalette::WindowText, ToQColor(clRed));
    VTcursor->setPalette(cp);

    // 15. Status colours.
    SetLabelColour(Label5, clLime);
    SetLabelColour(Label6, clYellow);
    SetLabelColour(Label7, clAqua);

    // 16. The bell overlay.
    QFont bellFont(QStringLiteral("Monospace"));
    bellFont.setStyleHint(QFont::Monospace);
    bellFont.setBold(true);
    bellFont.setPointSize(16);
    Label9->setFont(bellFont);
    Panel2->move(0, 0);

    // 18. The view is disabled and hidden until opened.
    Memo1->setEnabled(false);
    Memo1->hide();

    // 19. Stacking: the layers are painted by the panel in order; the cursor
    // block lies above them.
    VTcursor->raise();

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
    Image2.visible = terminal.gfx.GfxLayerVisible;
    screen.MoveCursor(1, 1);

    // 24. Fully transparent until the main tick fades the window in.
    SetAlphaBlendValue(0);

    // Key preview and idle notifications.
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TForm1::ApplicationPropertiesIdle);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationPropertiesActivate();
        else
            ApplicationPropertiesDeactivate();
    });

    // 25. The worker threads.
    StartWorkerThreads();

    // A start-up box (palette file) may have activated the application
    // already: no state change follows when it closes, so take that first
    // activation once the event loop runs.
    if (qApp->applicationState() == Qt::ApplicationActive)
        QMetaObject::invokeMethod(this, &TForm1::ApplicationPropertiesActivate, Qt::QueuedConnection);
}

void TForm1::SetAlphaBlendValue(int alpha)
{
    alpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

// ---------------------------------------------------------------- application events

void TForm1::ApplicationPropertiesActivate()
{
    if (firstActivation_) {
        firstActivation_ = false;
        Panel2->hide();
        Memo1->lower();
        const uint64_t now = NowMs();
        Link.LastRxTime = now;
        Link.LastTxTime = now;
        LastEscTime = now;
        Paste.StartTime = now;
        Paste.LastTime = now;
        Link.ConnectTime = now;
        Link.SerialHeartbeat = now;
        terminal.keyboard.LastKeyTime = now;
        MainTick.LastIdleTime = now;
        Timer1->start();
        Timer3->start();
        Timer4->start();
    }
    WindowActive = true;
    keyStateStale_ = true;
}

void TForm1::ApplicationPropertiesDeactivate()
{
    WindowActive = false;
    keyStateStale_ = true;
}

void TForm1::ApplicationPropertiesIdle()
{
    MainTick.LastIdleTime = NowMs();
}

// ---------------------------------------------------------------- main tick

void TForm1::Timer1Timer()
{
    if (TickThrottled())
        return;
    const uint64_t tickStart = NowMs();
    if (MainTick.FadeInActive) {
        const int alpha = FadeInStep(alpha_);
        if (alpha != alpha_)
            SetAlphaBlendValue(alpha);
    }
    // A link the serial thread found broken is closed here, before the
    // caption and the strip show the link.
    ServeLinkFailure();
    UpdateCursorColour();
    UpdateBlink();
    UpdateCaption();
    UpdateStatusStrip();
    UpdateBellOverlay();
    UpdateKeyboardOffPicture();
    ServeScrollUpRequest(terminal);
    ringStats_.Serve(DrainReceiveRing(terminal, tickStart), terminal.screen.SkipDraw);
    PlaceCursorBlock();
    RepaintScreenIfChanged();
}

void TForm1::UpdateCursorColour()
{
    // Each question to the X server is a round trip that wakes it: ask after
    // our own key events and focus changes, and otherwise four times a second
    // (Caps Lock may be switched in another window), not on every tick.
    if (keyStateStale_ || ElapsedMs(keyStateTime_) >= 250) {
        keyState_ = QueryKeyState();
        keyStateTime_ = NowMs();
        keyStateStale_ = false;
    }
    const uint32_t colour = keyState_.shiftHeld != keyState_.capsLockOn ? clLime : clRed;
    if (colour == cursorColour_)
        return;
    const QColor c = ToQColor(colour);
    QPalette p = VTcursor->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::WindowText, c);
    VTcursor->setPalette(p);
    cursorColour_ = colour;
}

void TForm1::UpdateBlink()
{
    MainTick.BlinkPhase = int32_t((NowMs() / 250) % 4);
    TScreen& screen = terminal.screen;
    if (MainTick.BlinkPhase == MainTick.LastBlinkPhase && !screen.CursorMoved)
        return;
    const bool show = (MainTick.BlinkPhase < 2 || screen.CursorMoved) && screen.CursorEnabled && Paste.Pos == 0;
    VTcursor->setVisible(show);
    screen.CursorMoved = false;
    MainTick.LastBlinkPhase = MainTick.BlinkPhase;
    const Qt::CursorShape pointer = SerialStalled() ? Qt::BusyCursor : Qt::ArrowCursor;
    if (Panel1->cursor().shape() != pointer)
        Panel1->setCursor(pointer);
    UpdateLinkLampColour();
}

void TForm1::EnableLinuxConsole()
{
    terminal.console.enabled = true;
    MainTick.ShownLinkState = -1; // the title again, with its suffix
    UpdateCaption();
}

void TForm1::UpdateCaption()
{
    const int state = Link.LinkState.load();
    if (state == MainTick.ShownLinkState)
        return;
    std::string caption, title;
    if (CaptionForLink(state, caption, title)) {
        // The user sees from the window's title that the mode is on.
        title += LinuxConsoleTitleSuffix(terminal);
        caption += LinuxConsoleTitleSuffix(terminal);
        setWindowTitle(QString::fromStdString(caption));
        ApplicationTitle = title;
    }
    MainTick.ShownLinkState = state;
}

void TForm1::UpdateBellOverlay()
{
    if (bellOverlayRemaining_ == 0)
        return;
    bellOverlayRemaining_ = std::max(bellOverlayRemaining_ - Timer1Interval, 0);
    if (bellOverlayRemaining_ == 0) {
        Panel2->hide();
        Panel2->move(0, 0);
    }
}

void TForm1::UpdateKeyboardOffPicture()
{
    const bool changed = Image3.visible == (WindowActive && !Flags.DialogOpen);
    if (WindowActive && !Flags.DialogOpen) {
        if (Image3.visible) {
            Image3.visible = false;
            Image3.left = 0;
        }
    } else if (!Image3.visible) {
        Image3.left = Image1.width - Image3.width;
        Image3.visible = true;
    }
    if (changed)
        Panel1->update();
}

void TForm1::PlaceCursorBlock()
{
    const TScreen& screen = terminal.screen;
    const int y = (std::clamp(screen.CursorRow, 1, ScreenRows) - 1) * int(screen.CellHeight);
    const int x = (std::clamp(screen.CursorCol, 1, ScreenCols) - 1) * int(screen.CellWidth);
    if (VTcursor->y() != y || VTcursor->x() != x)
        VTcursor->move(x, y);
}

void TForm1::RepaintScreenIfChanged()
{
    const uint64_t text = terminal.screen.TextCanvas.Generation();
    const uint64_t gfx = GfxGeneration(terminal.gfx);
    const bool gfxVisible = terminal.gfx.GfxLayerVisible;
    if (text == shownTextGeneration_ && gfx == shownGfxGeneration_ && gfxVisible == shownGfxVisible_)
        return;
    shownTextGeneration_ = text;
    shownGfxGeneration_ = gfx;
    shownGfxVisible_ = gfxVisible;
    Image2.visible = gfxVisible;
    Panel1->update();
}

// ---------------------------------------------------------------- shutdown

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!destroyed_)
        FormDestroy();
    event->accept();
}

void TForm1::FormDestroy()
{
    destroyed_ = true;
    Log.Active = false;
    Link.LinkState = LinkNone;
    Flags.DiagnosticsMode = 0;
    SaveSettings();
    StopLog();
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
