// The main window: layout from the cell, the start before and at the first
// activation, the main tick on a real window, and shutdown.
#include "mainwindow_fixture_ui.h"

#include "app/tick.h"
#include "base/flags.h"
#include "colour/colourvalue.h"
#include "app/receive.h"
#include "options/settings.h"
#include "serial/log.h"
#include "serial/serialthread.h"
#include "options/screenimage.h"
#include "interp/gfxlayer.h"

#include <QElapsedTimer>
#include <QBackingStore>
#include <QFile>
#include <QPainter>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <array>

namespace {
const QString OfflineCaption = QString::fromStdString(ProgramCaption());

class MainWindowTest : public WindowFixture {
protected:
    // A new window, started with the settings file as it is now.
    void Recreate()
    {
        boxes.reset();
        form.reset();
        CreateWindow();
    }
    // A new window started with a settings file that names the given screen font.
    void RecreateWithFont(const QFont& font)
    {
        TSettings settings;
        settings.ScreenFont = font;
        SaveSettings(settings);
        Recreate();
    }
};

class TickTest : public ShownWindowFixture {
protected:
    std::array<bool, 8> LabelsShown() const
    {
        const QLabel* labels[] = {form->StatusCursor, form->StatusRxAge, form->StatusTxAge, form->StatusFill,
                                  form->StatusLink, form->StatusLogging, form->StatusPaste, form->StatusModem};
        std::array<bool, 8> shown{};
        for (int i = 0; i < 8; ++i)
            shown[size_t(i)] = labels[i]->isVisible();
        return shown;
    }
};
}

// ---------------------------------------------------------------- creation

TEST_F(MainWindowTest, WindowSizeFollowsTheCellOfAnyFont)
{
    // 13 pixels gives an 8-pixel cell: the window is then exactly as wide as
    // the status strip's spacer.
    for (int pixels : {13, 16, 24}) {
        SCOPED_TRACE(pixels);
        RecreateWithFont(MonospaceAt(pixels));
        uint32_t cw = 0, ch = 0;
        MeasureCell(MonospaceAt(pixels), cw, ch);
        ASSERT_EQ(Term().screen.CellWidth, cw);
        ASSERT_EQ(Term().screen.CellHeight, ch);
        const int labelHeight = form->StatusCursor->height();
        const QSize size(80 * int(cw) + 4, labelHeight + 4 + 24 * int(ch) + 4);
        EXPECT_EQ(form->size(), size);
        EXPECT_EQ(form->minimumSize(), size);
        EXPECT_EQ(form->maximumSize(), size);
        EXPECT_EQ(form->ScreenFrame->geometry(), QRect(0, labelHeight + 4, 80 * int(cw) + 4, 24 * int(ch) + 4));
        EXPECT_EQ(form->ScreenPanel->geometry(), QRect(2, labelHeight + 6, 80 * int(cw), 24 * int(ch)));
        EXPECT_EQ(QRect(form->TextPicture.left, form->TextPicture.top, form->TextPicture.width, form->TextPicture.height),
                  QRect(0, 0, 80 * int(cw), 24 * int(ch)));
        EXPECT_EQ(QRect(form->GfxPicture.left, form->GfxPicture.top, form->GfxPicture.width, form->GfxPicture.height),
                  QRect(0, 0, 80 * int(cw), 24 * int(ch)));
        EXPECT_EQ(form->CursorBlock.rect.size(), QSize(int(cw), int(ch)));
        EXPECT_EQ(form->StatusSpacer->geometry(), QRect(0, 0, 644, labelHeight + 4));
        if (cw == 8) {
            EXPECT_EQ(form->width(), 644);
        }
    }
}

// Until its first activation the window is transparent and runs nothing;
// without a settings file it starts blank on the built-in palette.
TEST_F(MainWindowTest, StartsTransparentIdleAndBlank)
{
    EXPECT_EQ(form->windowTitle(), "Kestrix64");
    EXPECT_EQ(form->AlphaBlendValue(), 0) << "transparent until the main tick fades it in";
    EXPECT_FALSE(form->MainTick->isActive());
    EXPECT_FALSE(form->PasteTimer->isActive());
    EXPECT_FALSE(form->ReportTimer->isActive());

    EXPECT_TRUE(form->SelectionView->isHidden()) << "the selection view";
    EXPECT_TRUE(form->SelectionView->isReadOnly());
    EXPECT_TRUE(form->BellOverlay->isHidden()) << "the bell overlay";
    EXPECT_FALSE(form->KeyboardOffSign.visible) << "the keyboard-off picture";
    EXPECT_EQ(form->StatusLogging->palette().color(QPalette::Window), ToQColor(clYellow)) << "\"logging\" never changes";

    EXPECT_TRUE(std::equal(form->terminal.screen.Colours.Palette, form->terminal.screen.Colours.Palette + 16, DefaultPalette));
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(Term().screen.TextCanvas.Pixel(5, 5), 0u);
    EXPECT_EQ(Term().screen.CursorCol, 1);
    EXPECT_EQ(Term().screen.CursorRow, 1);
}

// The font colour of the settings file is the colour of the first text the
// device writes into the window's terminal.
TEST_F(MainWindowTest, SettingsFontColourIsTheTerminalsForeground)
{
    QFile file(QString::fromStdString(ConfigFolder()) + QStringLiteral("/Kestrix64.cfg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("v4b\n/dev/ttyACM3\n9600\nMonospace\n12\n3\n0\n50\n");
    for (uint32_t colour : DefaultPalette)
        file.write((std::to_string(colour) + "\n").c_str());
    file.close();
    Recreate();
    EXPECT_EQ(form->terminal.screen.Colours.DefaultForeground, 3);
    EXPECT_EQ(form->terminal.screen.Foreground, 3);
    DispatchReceivedByte(form->terminal, 'A');
    EXPECT_EQ(form->terminal.screen.ScreenText[0][0], 'A');
}

TEST_F(MainWindowTest, FirstActivationStartsTheTimersOnce)
{
    Term().keyboard.LastKeyTime = 0;
    form->TickState.LastIdleTime = 0;
    form->OnApplicationActivate();
    EXPECT_TRUE(form->WindowActive);
    EXPECT_TRUE(form->MainTick->isActive());
    EXPECT_TRUE(form->PasteTimer->isActive());
    EXPECT_TRUE(form->ReportTimer->isActive());
    EXPECT_EQ(form->MainTick->interval(), 15);
    EXPECT_EQ(form->PasteTimer->interval(), 300);
    EXPECT_EQ(form->ReportTimer->interval(), 300);
    EXPECT_LE(ElapsedMs(Term().keyboard.LastKeyTime), 1000);
    EXPECT_LE(ElapsedMs(form->TickState.LastIdleTime), 1000);
    EXPECT_EQ(form->ScreenPanel->children().indexOf(form->SelectionView), 0) << "the view goes to the back";

    StopTimers();
    form->OnApplicationDeactivate();
    EXPECT_FALSE(form->WindowActive);
    form->OnApplicationActivate();
    EXPECT_TRUE(form->WindowActive);
    EXPECT_FALSE(form->MainTick->isActive()) << "later activations only set WindowActive";
    EXPECT_FALSE(form->PasteTimer->isActive());
    EXPECT_FALSE(form->ReportTimer->isActive());
}

// ---------------------------------------------------------------- main tick

TEST_F(TickTest, FadeInReachesFullOpacityOnTheTwentyFirstRun)
{
    for (int run = 1; run <= 20; ++run) {
        Tick();
        EXPECT_EQ(form->AlphaBlendValue(), run <= 6 ? 0 : (run - 6) * 17) << "run " << run;
    }
    EXPECT_TRUE(form->TickState.FadeInActive);
    Tick();
    EXPECT_EQ(form->AlphaBlendValue(), 255);
    EXPECT_FALSE(form->TickState.FadeInActive);
    EXPECT_DOUBLE_EQ(form->windowOpacity(), 1.0);
    Tick(3);
    EXPECT_EQ(form->AlphaBlendValue(), 255);
}

TEST_F(TickTest, ThrottledRunsDoNothing)
{
    // While the event loop has not been idle for over 100 ms only every
    // second call runs the body.
    PushReceived("ab");
    form->TickState.LastIdleTime = NowMs() - 1000;
    Link.SerialHeartbeat = NowMs();
    form->OnMainTick();
    EXPECT_EQ(RxHeld(), 2);
    EXPECT_EQ(form->TickState.FadeInDelay, -90);
    form->OnMainTick();
    EXPECT_EQ(RxHeld(), 0);
    EXPECT_EQ(form->TickState.FadeInDelay, -90 + 15);
}

TEST_F(TickTest, CaptionIsSetOncePerLinkStateChange)
{
    EXPECT_EQ(form->windowTitle(), "Kestrix64");
    Tick();
    EXPECT_EQ(form->windowTitle(), OfflineCaption);
    EXPECT_EQ(form->ApplicationTitle, "offline");

    form->setWindowTitle(QStringLiteral("not rewritten"));
    Tick(3);
    EXPECT_EQ(form->windowTitle(), "not rewritten");

    FakeLink("/dev/ttyUSB0", 115200);
    Tick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("/dev/ttyUSB0:115200   ") + OfflineCaption);
    EXPECT_EQ(form->ApplicationTitle, "/dev/ttyUSB0:115200");
    form->setWindowTitle(QStringLiteral("not rewritten"));
    Tick(3);
    EXPECT_EQ(form->windowTitle(), "not rewritten");

    Link.LinkState = LinkNone;
    Tick();
    EXPECT_EQ(form->windowTitle(), OfflineCaption);
    EXPECT_EQ(form->ApplicationTitle, "offline");
}

TEST_F(TickTest, TheTitleSaysTheLinuxConsoleModeIsOn)
{
    const QString suffix = QStringLiteral(" (Linux console)");
    form->EnableLinuxConsole();
    EXPECT_TRUE(form->terminal.console.enabled);
    EXPECT_EQ(form->windowTitle(), OfflineCaption + suffix);
    EXPECT_EQ(form->ApplicationTitle, "offline (Linux console)");
    FakeLink("/dev/ttyUSB0", 115200);
    Tick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("/dev/ttyUSB0:115200   ") + OfflineCaption + suffix);
    EXPECT_EQ(form->ApplicationTitle, "/dev/ttyUSB0:115200 (Linux console)");
    // The full reset keeps the mode: the user chose it for the run.
    form->terminal.console.modes.bracketedPaste = true;
    ResetScreenAndInterpreters(form->terminal);
    EXPECT_TRUE(form->terminal.console.enabled);
    EXPECT_FALSE(form->terminal.console.modes.bracketedPaste);
    Link.LinkState = LinkNone;
}

TEST_F(TickTest, ReceivedBytesReachTheScreenUnlessHeld)
{
    PushReceived("Hello, world");
    Tick();
    EXPECT_EQ(ScreenRow(1).substr(0, 13), "Hello, world ");
    EXPECT_EQ(RxHeld(), 0);
    EXPECT_EQ(form->CursorBlock.rect.topLeft(), QPoint(12 * int(Term().screen.CellWidth), 0)) << "the block follows the cursor";

    Term().keyboard.DisplayHold = true;
    PushReceived("\r\nheld");
    Tick(3);
    EXPECT_EQ(RxHeld(), 6);
    EXPECT_EQ(ScreenRow(2), std::string(80, ' '));

    Term().keyboard.DisplayHold = false;
    Tick();
    EXPECT_EQ(ScreenRow(2).substr(0, 5), "held ");
    EXPECT_EQ(form->CursorBlock.rect.topLeft(), QPoint(4 * int(Term().screen.CellWidth), int(Term().screen.CellHeight)));
}

// With nothing happening the tick sleeps until the next change the window
// shows by itself and asks the serial thread to wake it. Received bytes then
// reach the screen at once, and the tick sleeps on until the next; a backlog
// and any key or click bring back its regular interval.
TEST_F(TickTest, QuietTickSleepsUntilTheNextShownChangeAndIsWokenByBytesOrInput)
{
    FakeLink();
    form->TickState.FadeInActive = false;
    const auto quiet = [this] {
        Link.LastRxTime = Link.LastTxTime = NowMs() - 5000;
        Term().keyboard.LastKeyTime = NowMs() - 5000;
        form->MainTick->start(MainTickInterval);
        Tick();
    };
    quiet();
    EXPECT_EQ(form->MainTick->interval(), MainTickInterval) << "the activation was just now";
    EXPECT_FALSE(Link.ReaderAsleep.load());
    QTest::qWait(int(QuietAfterMs));

    quiet();
    EXPECT_TRUE(Link.ReaderAsleep.load());
    EXPECT_LE(form->MainTick->interval(), QuietTickMs);
    EXPECT_LE(form->MainTick->remainingTime(), MsToNextBlinkPhase(NowMs()) + 1);

    // The serial thread's part: bytes stored, the reader woken.
    form->MainTick->start(60000);
    PushReceived("woken");
    Link.LastRxTime = NowMs();
    WakeReader();
    for (int i = 0; i < 100 && RxHeld() > 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ScreenRow(1).substr(0, 6), "woken ");
    EXPECT_LE(form->MainTick->interval(), QuietTickMs);
    EXPECT_TRUE(Link.ReaderAsleep.load()) << "asleep again, for the next bytes";

    Term().keyboard.DisplayHold = true;
    PushReceived("held");
    Tick();
    EXPECT_EQ(form->MainTick->interval(), MainTickInterval) << "bytes wait in the ring";
    Term().keyboard.DisplayHold = false;
    Tick();

    form->MainTick->start(60000);
    QTest::mouseMove(form->ScreenPanel, QPoint(5, 5));
    EXPECT_EQ(form->MainTick->interval(), MainTickInterval) << "the user moved the mouse";
}

TEST_F(TickTest, CursorBlockAndGraphicsArePaintedOverTheText)
{
    PushReceived("\x1b[2;1H####");
    Tick();
    // Two lit pixels of the '#' at column 2, row 2; the graphics layer gets
    // a green point on one of them.
    std::vector<QPoint> lit;
    for (int y = int(Term().screen.CellHeight); y < 2 * int(Term().screen.CellHeight) && lit.size() < 2; ++y)
        for (int x = int(Term().screen.CellWidth); x < 2 * int(Term().screen.CellWidth) && lit.size() < 2; ++x)
            if (Term().screen.TextCanvas.Pixel(x, y) != 0)
                lit.push_back(QPoint(x, y));
    ASSERT_EQ(lit.size(), 2u);
    GfxInk(Term().gfx, 0, 255, 0, 1);
    GfxPlot(Term().gfx, lit[0].x(), lit[0].y());
    GfxShowLayer(Term().gfx);
    Term().screen.MoveCursor(10, 5);
    Tick();

    const QImage shot = form->ScreenPanel->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(lit[0])), ToQColor(0x00FF00)) << "the graphics layer lies over the text";
    EXPECT_EQ(QColor(shot.pixel(lit[1])), ToQColor(Term().screen.TextCanvas.Pixel(lit[1].x(), lit[1].y())))
        << "black graphics pixels let the text through";
    ASSERT_TRUE(form->CursorBlock.shown);
    const QPoint block(9 * int(Term().screen.CellWidth) + int(Term().screen.CellWidth) / 2, 4 * int(Term().screen.CellHeight) + int(Term().screen.CellHeight) / 2);
    EXPECT_EQ(QColor(shot.pixel(block)), ToQColor(clRed)) << "the cursor block lies over both layers";
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// While changes keep coming, paint cycles keep their spacing: the first
// change after a quiet spell is painted at once, a change that comes too
// soon when the cycle is due; the panel, the cursor block and the strip are
// painted together, with what the screen holds then.
TEST_F(TickTest, PaintCyclesKeepTheirSpacing)
{
    const int cw = int(Term().screen.CellWidth);
    form->PaintCycleSpacingMs = 300;
    Tick(); // the whole panel
    QTest::qWait(460); // a quiet spell, longer than the spacing after a whole panel
    PaintCounter counter(form->ScreenPanel);

    PushReceived("A");
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    Tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->CursorBlock.rect.left(), cw) << "painted at once after a quiet spell";
    EXPECT_EQ(form->StatusCursor->text().toStdString().substr(0, 16), "41 row=01 col=02");
    EXPECT_EQ(counter.paints, 1);

    PushReceived("BC");
    Tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "ABC") << "the screen takes the bytes at once";
    EXPECT_EQ(form->CursorBlock.rect.left(), cw) << "too soon: not painted yet";
    EXPECT_EQ(form->StatusCursor->text().toStdString().substr(0, 16), "41 row=01 col=02");
    EXPECT_EQ(counter.paints, 1);
    ASSERT_TRUE(form->PaintTimer->isActive());

    PushReceived("D");
    Tick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints == 2; }, 5000));
    EXPECT_GE(sinceFirst.elapsed(), 300 - 5) << "the cycle is due only after the spacing";
    EXPECT_EQ(form->CursorBlock.rect.left(), 4 * cw) << "the paint shows the screen as it is then";
    EXPECT_EQ(form->StatusCursor->text().toStdString().substr(0, 16), "44 row=01 col=05");
    QTest::qWait(50);
    EXPECT_EQ(counter.paints, 2) << "one cycle for the panel, the block and the strip";
}

// What the window shows: the panel's part of the backing store after the
// paint cycle has been flushed.
QImage ShownPanel(TMainWindow& form)
{
    QCoreApplication::processEvents();
    QPaintDevice* device = form.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        return QImage();
    const QImage& store = *static_cast<QImage*>(device);
    const QRect panel(form.ScreenPanel->mapTo(&form, QPoint(0, 0)), form.ScreenPanel->size());
    return store.copy(panel).convertToFormat(QImage::Format_RGB32);
}

// The layers as one picture with the cursor block over it.
QImage ExpectedPanel(const TMainWindow& form)
{
    QImage expected = ScreenImage(form.terminal);
    QPainter p(&expected);
    if (form.CursorBlock.shown)
        p.fillRect(form.CursorBlock.rect, ToQColor(form.CursorBlock.colour));
    return expected;
}

// A scroll of fewer rows than the screen holds moves the shown picture and
// paints only the changed rows; what the window shows is still exactly the
// text layer with the cursor block, also with the keyboard-off picture over
// it and after a scroll region's scroll.
// A cycle that repainted the whole panel (here whole screens scrolled by) is
// followed half as late again; a cycle of a few rows at the regular spacing.
TEST_F(TickTest, AWholePanelCycleIsFollowedHalfAsLateAgain)
{
    form->PaintCycleSpacingMs = 200;
    Tick();
    QTest::qWait(310); // a quiet spell
    PaintCounter counter(form->ScreenPanel);

    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    PushReceived(lines);
    QElapsedTimer sinceWhole;
    sinceWhole.start();
    Tick();
    QCoreApplication::processEvents();
    ASSERT_EQ(counter.paints, 1) << "painted at once after a quiet spell";

    PushReceived("X");
    Tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints == 2; }, 5000));
    EXPECT_GE(sinceWhole.elapsed(), 300 - 5);
    EXPECT_EQ(ScreenRow(24).substr(0, 2), "X ");

    PushReceived("Y");
    Tick();
    ASSERT_TRUE(form->PaintTimer->isActive());
    EXPECT_LE(form->PaintTimer->remainingTime(), 200) << "after a cycle of one row";
}

TEST_F(TickTest, ScrolledPictureShowsTheTextLayer)
{
    ASSERT_FALSE(Term().gfx.GfxLayerVisible);
    ASSERT_FALSE(ShownPanel(*form).isNull()) << "the backing store is an image";
    std::string lines;
    for (int i = 1; i <= 30; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    PushReceived(lines);
    Tick();
    ASSERT_EQ(ShownPanel(*form), ExpectedPanel(*form));
    const char* const steps[] = {"two\r\nmore\r\n", "\x1b[5;10r\x1b[10;1H\r\nregion\r\n\x1b[r", "x", "\r\n\r\n\r\n",
                                 "\x1b[10;5H", "\x1b[24;1H\n\x1b[10;5H"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        PushReceived(step);
        Tick();
        EXPECT_EQ(ShownPanel(*form), ExpectedPanel(*form));
    }
    // Graphics in two rows stay where they are while the text scrolls.
    GfxInk(Term().gfx, 0, 255, 0, 3);
    GfxLine(Term().gfx, 5, 5 * int(Term().screen.CellHeight) + 3, 300, 6 * int(Term().screen.CellHeight) + 2);
    GfxShowLayer(Term().gfx);
    Tick();
    EXPECT_EQ(ShownPanel(*form), ExpectedPanel(*form));
    PushReceived("\x1b[24;1H\nabove the graphics\n\n");
    Tick();
    EXPECT_EQ(ShownPanel(*form), ExpectedPanel(*form));
    GfxClearLayer(Term().gfx);
    form->WindowActive = false; // the keyboard-off picture lies over the text
    Tick();
    PushReceived("\r\nunder the picture\r\n");
    Tick();
    QImage expected = ExpectedPanel(*form);
    QPainter(&expected).drawImage(QPoint(form->KeyboardOffSign.left, form->KeyboardOffSign.top), form->KeyboardOffBitmap);
    EXPECT_EQ(ShownPanel(*form), expected);
    form->WindowActive = true;
}

TEST_F(TickTest, CursorBlockColourAndVisibility)
{
    Tick();
    EXPECT_EQ(form->CursorBlock.colour, clRed);
    QTest::keyPress(form.get(), Qt::Key_Shift, Qt::ShiftModifier);
    Tick();
    EXPECT_EQ(form->CursorBlock.colour, clLime) << "Shift: upper case";
    QTest::keyRelease(form.get(), Qt::Key_Shift, Qt::NoModifier);
    Tick();
    EXPECT_EQ(form->CursorBlock.colour, clRed);

    // A move shows the block at once, unless it is switched off or a paste runs.
    struct Case {
        bool enabled;
        bool pasting;
        bool shown;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " pasting " << c.pasting);
        Term().screen.CursorEnabled = c.enabled;
        CancelPaste(Term().paste);
        if (c.pasting)
            StartPaste(Term().paste, "text");
        Term().screen.MoveCursor(Term().screen.CursorCol == 1 ? 2 : 1, 1);
        Tick();
        EXPECT_EQ(form->CursorBlock.shown, c.shown);
    }
}

TEST_F(TickTest, StatusLabelsShownForTheLinkState)
{
    using Shown = std::array<bool, 8>;
    struct Case {
        const char* name;
        bool linked;
        bool lampTest;
        bool pasting;
        Shown shown;
    };
    const Case cases[] = {
        {"offline", false, false, false, {true, false, false, false, false, false, false, false}},
        {"connected", true, false, false, {true, true, true, true, true, false, false, true}},
        {"offline pasting", false, false, true, {true, false, false, false, false, false, true, false}},
        {"lamp test", false, true, false, {true, true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link.LinkState = c.linked ? LinkOpen : LinkNone;
        Term().keyboard.LampTest = c.lampTest;
        CancelPaste(Term().paste);
        if (c.pasting)
            StartPaste(Term().paste, "some text");
        Tick();
        EXPECT_EQ(LabelsShown(), c.shown);
    }
}

TEST_F(TickTest, StalledSerialThreadShowsTheTimesAndTheBusyPointer)
{
    Term().screen.MoveCursor(2, 1);
    Link.SerialHeartbeat = NowMs() - 1000;
    form->TickState.LastIdleTime = NowMs();
    form->OnMainTick();
    EXPECT_TRUE(form->StatusRxAge->isVisible());
    EXPECT_TRUE(form->StatusTxAge->isVisible());
    EXPECT_FALSE(form->StatusFill->isVisible());
    EXPECT_EQ(form->ScreenPanel->cursor().shape(), Qt::BusyCursor);
    Term().screen.MoveCursor(1, 1);
    Tick();
    EXPECT_FALSE(form->StatusRxAge->isVisible());
    EXPECT_EQ(form->ScreenPanel->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TickTest, StatusStripFollowsTheFillLevelWhileHeld)
{
    FakeLink();
    Term().keyboard.DisplayHold = true;
    struct Case {
        int32_t held;
        const char* shown;
        bool skipDraw;
    };
    // Term().screen.SkipDraw turns on at 99 % and off only below 95 %.
    const Case cases[] = {{200000, "76%", false}, {260000, "99%", true}, {250000, "95%", true},
                          {248000, "94%", false}, {0, "00%", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Link.RxRead = 0;
        Link.RxWrite = c.held;
        Tick();
        EXPECT_EQ(form->StatusFill->text().toStdString(), c.shown);
        EXPECT_EQ(Term().screen.SkipDraw, c.skipDraw);
        EXPECT_EQ(RxHeld(), c.held) << "nothing taken while held";
    }
    Link.RxWrite = 0;
    Term().keyboard.DisplayHold = false;
    PushReceived("AB");
    Term().keyboard.LastKeyCode = 0x0D;
    Tick(2); // the strip is written before the run takes the bytes
    EXPECT_EQ(form->StatusCursor->text().toStdString(), "42 row=01 col=03 key=0D");
}

TEST_F(TickTest, KeyboardOffPictureWhileInactiveOrInADialog)
{
    struct Case {
        bool active;
        bool dialog;
        bool shown;
    };
    const Case cases[] = {{true, false, false}, {false, false, true}, {true, true, true}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " dialog " << c.dialog);
        form->WindowActive = c.active;
        Flags.DialogOpen = c.dialog;
        Tick();
        EXPECT_EQ(form->KeyboardOffSign.visible, c.shown);
        EXPECT_EQ(form->KeyboardOffSign.left, c.shown ? form->TextPicture.width - 150 : 0) << "top right corner when shown";
        EXPECT_EQ(form->KeyboardOffSign.top, 0);
        // Back to the focused window: hidden again.
        form->WindowActive = true;
        Flags.DialogOpen = false;
        Tick();
        EXPECT_FALSE(form->KeyboardOffSign.visible);
        EXPECT_EQ(form->KeyboardOffSign.left, 0);
    }
}

TEST_F(TickTest, ScrollUpRequestScrollsTheWholeScreen)
{
    PushReceived("\x1b[5;20r\x1b[10;1Hrow ten");
    Tick();
    ASSERT_EQ(Term().screen.CursorRow, 10);
    Term().keyboard.ScrollUpRequest = true;
    Term().keyboard.LastKeyTime = NowMs();
    Tick(9);
    EXPECT_EQ(Term().screen.CursorRow, 1);
    EXPECT_EQ(ScreenRow(1).substr(0, 8), "row ten ");
    EXPECT_FALSE(Term().keyboard.ScrollUpRequest);
}

// ---------------------------------------------------------------- shutdown

TEST_F(TickTest, CloseDropsTheLinkAndSavesTheSettings)
{
    FakeLink();
    Flags.DiagnosticsMode = 2;
    form->SetAlphaBlendValue(255);
    form->close();
    EXPECT_EQ(Link.LinkState.load(), LinkNone);
    EXPECT_EQ(Flags.DiagnosticsMode.load(), 0);
    EXPECT_FALSE(Term().screen.Log.Active);
    EXPECT_EQ(form->AlphaBlendValue(), 0) << "faded out";
    QFile saved(QString::fromStdString(ConfigFolder() + "/Kestrix64.cfg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readLine().trimmed(), "v4b");
}

// ---------------------------------------------------------------- mouse sources

// The panel's events set the cell under the pointer, on the cursor block the
// cursor's cell (column 80 while the cursor waits past the last column); any
// other widget's event is only reported on standard output.
TEST_F(MainWindowTest, MouseEventsComeFromThePanelAndTheCursorBlockOnly)
{
    Terminal& t = form->terminal;
    const int cw = int(t.screen.CellWidth);
    const int ch = int(t.screen.CellHeight);
    form->OnScreenMouseMove(form->ScreenPanel, Qt::NoModifier, 6 * cw + 1, 8 * ch + 1);
    EXPECT_EQ(t.mouse.MouseCol, 7);
    EXPECT_EQ(t.mouse.MouseRow, 9);
    form->CursorBlock = TCursorBlock{QRect(79 * cw, 3 * ch, cw, ch), clRed, true};
    t.screen.CursorCol = 81;
    t.screen.CursorRow = 4;
    form->OnScreenMouseMove(form->ScreenPanel, Qt::NoModifier, 79 * cw + 1, 3 * ch + 1);
    EXPECT_EQ(t.mouse.MouseCol, 80);
    EXPECT_EQ(t.mouse.MouseRow, 4);
    form->OnScreenMouseMove(form->ScreenPanel, Qt::NoModifier, 29 * cw + 1, 3 * ch + 1);

    form->StatusTxAge->setObjectName(QStringLiteral("rxAgeLabel"));
    testing::internal::CaptureStdout();
    form->OnScreenMouseMove(form->StatusTxAge, Qt::NoModifier, 5, 5);
    form->OnScreenMouseDown(form->StatusTxAge, Qt::LeftButton, Qt::NoModifier, 5, 5);
    form->OnScreenMouseUp(form->StatusTxAge, Qt::LeftButton, Qt::NoModifier, 5, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: unexpected mouse move event from rxAgeLabel\n"
              "WARNING: unexpected mouse down event from rxAgeLabel\n"
              "WARNING: unexpected mouse up event from rxAgeLabel\n");
    EXPECT_EQ(t.mouse.MouseCol, 30);
    EXPECT_EQ(t.mouse.MouseRow, 4);
}
