// The popup menu of the main window: which entries it shows, the radio groups,
// clearing and reset, and the screen font command.
#include "mainwindow_fixture_ui.h"

#include "base/flags.h"
#include "colour/palette.h"
#include "serial/log.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {
// The font dialog's answer in the tests.
struct FontDialogAnswer {
    // These static fields are shared by all tests; Choose sets calls, ok and font before each use,
    // and offered keeps the last font the dialog was opened with.
    static inline bool ok = false;
    static inline QFont font;
    static inline QFont offered;
    static inline int calls = 0;
    // Has QFontDialog::getFont's form: it records the font it was offered, counts the call,
    // reports ok through accepted, and returns font even when the answer is no.
    static QFont Ask(bool* accepted, const QFont& initial, QWidget*)
    {
        offered = initial;
        ++calls;
        *accepted = ok;
        return font;
    }
};

class MenuTest : public ShownWindowFixture {
protected:
    void SetUp() override
    {
        ShownWindowFixture::SetUp();
        // A fatal failure in SetUp skips the test body, so no test runs without a usable log
        // directory.
        ASSERT_TRUE(logDir.isValid());
        logPath = logDir.filePath(QStringLiteral("screen.log")).toStdString();
    }

    // Opens the popup menu as a right click does and closes it again.
    void PopupAndClose()
    {
        // The checks read the entries' visibility after this returns, so whatever the popup sets
        // must still be in place once the menu is hidden.
        form->PopupMenu->popup(form->mapToGlobal(QPoint(20, 40)));
        form->PopupMenu->hide();
    }

    QTemporaryDir logDir;
    std::string logPath;
};

class ResetTest : public MenuTest {
protected:
    // The colour of the pixel that MakeBusy plots at (5, 5) with ink 0, 255, 0.
    static constexpr uint32_t Green = 0x00FF00;

    // Text and graphics on the screen, bytes in both rings, a paste and a log
    // running, modes and region away from their start values.
    void MakeBusy()
    {
        FakeLink();
        // Both rings start empty, so RxHeld later counts just the 11 bytes of "unprocessed".
        EmptyRingsUnattended();
        Term().screen.ScrollTop = 5;
        Term().screen.ScrollBottom = 10;
        Term().screen.MoveCursor(1, 1);
        Put("some text");
        GfxInk(Term().gfx, 0, 255, 0, 1);
        GfxPlot(Term().gfx, 5, 5);
        GfxShowLayer(Term().gfx);
        PushReceived("unprocessed");
        ASSERT_TRUE(TxEnqueue("unsent"));
        // Any earlier paste is cancelled first, because a new paste is refused while one is
        // running.
        CancelPaste(Term().paste);
        StartPaste(Term().paste, "pasted text\n");
        StartLog(Term().screen.Log, logPath);
        Term().escape.MouseMode = 1000;
        Term().screen.InsertMode = true;
        Term().screen.CursorEnabled = false;
        Term().screen.Foreground = 2;
        // The repaint makes GfxPicture.visible follow the shown graphics layer before it is
        // asserted.
        form->RepaintScreenIfChanged();
        ASSERT_TRUE(form->GfxPicture.visible);
        ASSERT_TRUE(Term().screen.Log.Active);
        ASSERT_EQ(Term().screen.ScrollTop, 5);
    }
};

class FontTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // Puts the fake dialog in place, so OnScreenFontClick asks FontDialogAnswer instead of
        // opening a real dialog.
        form->ScreenFontDialog = FontDialogAnswer::Ask;
        // Text and a green pixel, so each test can tell whether the font change kept or cleared
        // both layers.
        Put("keep me");
        GfxInk(Term().gfx, 0, 255, 0, 1);
        GfxPlot(Term().gfx, 5, 5);
        GfxShowLayer(Term().gfx);
        form->RepaintScreenIfChanged();
    }

    void Choose(bool ok, const QFont& font)
    {
        FontDialogAnswer::calls = 0;
        FontDialogAnswer::ok = ok;
        FontDialogAnswer::font = font;
        form->OnScreenFontClick();
        EXPECT_EQ(FontDialogAnswer::calls, 1);
        // The timers are stopped after each choice, so no tick changes the screen during the
        // checks.
        StopTimers();
    }

    // Row 1 still starts with the text and a blank, and the pixel is still green.
    bool ScreenKept() const { return ScreenRow(1).substr(0, 8) == "keep me " && GfxPixel(Term().gfx, 5, 5) == 0x00FF00; }
    bool ScreenCleared() const
    {
        // Row 1 is all 80 blanks, the pixel is 0, the graphics layer is hidden and the cursor is
        // at 1, 1.
        return ScreenRow(1) == std::string(80, ' ') && GfxPixel(Term().gfx, 5, 5) == 0 && !form->GfxPicture.visible && Term().screen.CursorCol == 1 &&
               Term().screen.CursorRow == 1;
    }
};
}

// ---------------------------------------------------------------- show and hide rules

TEST_F(MenuTest, PopupShowsTheEntriesForTheState)
{
    struct Case {
        bool linked;
        bool logging;
        bool pasting;
    };
    // No state at all, each state alone, and all three at once.
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                          {false, false, true},  {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << c.linked << " log " << c.logging << " paste " << c.pasting);
        Link.LinkState = c.linked ? LinkOpen : LinkNone;
        // The log and the paste are stopped in every pass, so no state carries over from the
        // previous case.
        StopLog(Term().screen.Log);
        if (c.logging)
            StartLog(Term().screen.Log, logPath);
        CancelPaste(Term().paste);
        if (c.pasting)
            StartPaste(Term().paste, "text");
        PopupAndClose();
        EXPECT_EQ(form->ConnectItem->isVisible(), !c.linked);
        EXPECT_EQ(form->DisconnectItem->isVisible(), c.linked);
        EXPECT_EQ(form->LogToFileItem->isVisible(), !c.logging);
        EXPECT_EQ(form->StopLoggingItem->isVisible(), c.logging);
        EXPECT_EQ(form->PasteMenu->menuAction()->isVisible(), !c.pasting);
        EXPECT_EQ(form->CancelPasteItem->isVisible(), c.pasting);
        // These entries must be visible in every state.
        for (QAction* always : {form->SelectCopyItem, form->ScreenFontItem, form->FontColourMenu->menuAction(),
                                form->DimmingMenu->menuAction(), form->PaletteEditorItem, form->ClearResetMenu->menuAction(),
                                form->DiagnosticsMenu->menuAction(), form->ExitItem, form->TitleItem})
            EXPECT_TRUE(always->isVisible()) << always->text().toStdString();
        // Qt greys out what it hides; what is shown is never disabled.
        for (QAction* a : form->PopupMenu->actions())
            EXPECT_TRUE(!a->isVisible() || a->isEnabled()) << a->text().toStdString();
    }
}

// ---------------------------------------------------------------- radio groups

TEST_F(MenuTest, FontColourEntriesCheckThemselvesAndSetTheColour)
{
    // Listed in the order of the choice numbers 1 to 8, with the swap entry last.
    QAction* const items[] = {form->FontRedItem, form->FontGreenItem, form->FontYellowItem, form->FontBlueItem,
                              form->FontMagentaItem, form->FontCyanItem, form->FontWhiteItem, form->SwapBlackWhiteItem};
    EXPECT_TRUE(form->FontWhiteItem->isChecked()) << "WHITE at start";
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(items[i]->text().toStdString());
        form->OnFontColourClick(items[i]);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(items[j]->isChecked(), i == j);
        EXPECT_EQ(Term().screen.Colours.FontColourChoice, i + 1);
        // The swap entry keeps the foreground at 7, the same as WHITE (i = 6 gives 6 + 1 = 7), and
        // only inverts palette entry 0.
        EXPECT_EQ(Term().screen.Colours.DefaultForeground, i == 7 ? 7 : i + 1);
        EXPECT_EQ(Term().screen.Foreground, Term().screen.Colours.DefaultForeground);
        EXPECT_EQ(Term().screen.Colours.SwapBlackWhite, i == 7);
        EXPECT_EQ(Term().screen.Colours.Palette[0], i == 7 ? 0xFFFFFF - DefaultPalette[0] : DefaultPalette[0]);
    }
    // trigger() runs the entry through its connected signal, not by a direct call to the handler.
    form->FontBlueItem->trigger(); // through the menu
    EXPECT_TRUE(form->FontBlueItem->isChecked());
    EXPECT_EQ(Term().screen.Colours.FontColourChoice, 4);
}

TEST_F(MenuTest, DimmingAndDiagnosticsEntriesCheckThemselvesAndSetTheirState)
{
    struct Group {
        std::vector<QAction*> items;
        std::function<int()> state;
    };
    // Each group pairs its entries with a reading of their state; choosing the entry at index n
    // must give the state n.
    const Group groups[] = {
        {{form->DimEnabledItem, form->DimBright1Item, form->DimBright2Item}, [] { return int(Term().screen.Colours.DimChoice); }},
        {{form->DiagnosticsOffItem, form->DiagnosticsRxItem, form->DiagnosticsCodesItem}, [] { return Flags.DiagnosticsMode.load(); }},
    };
    EXPECT_TRUE(form->DimEnabledItem->isChecked()) << "enabled at start";
    EXPECT_TRUE(form->DiagnosticsOffItem->isChecked()) << "off at start";
    for (const Group& g : groups) {
        // Indices 2, 0 and 1, so the entry checked at the start is not chosen first and each pick
        // moves away from a different entry.
        for (int order : {2, 0, 1}) {
            QAction* chosen = g.items[size_t(order)];
            SCOPED_TRACE(chosen->text().toStdString());
            // The group's first entry decides which of the two handlers is called.
            if (g.items[0] == form->DimEnabledItem)
                form->OnDimmingClick(chosen);
            else
                form->OnDiagnosticsClick(chosen);
            for (size_t j = 0; j < g.items.size(); ++j)
                EXPECT_EQ(g.items[j]->isChecked(), int(j) == order);
            EXPECT_EQ(g.state(), order);
        }
        g.items[2]->trigger(); // through the menu
        EXPECT_EQ(g.state(), 2);
    }
    // DiagnosticsMode is left at 2 by the trigger above and is put back to off here.
    Flags.DiagnosticsMode = 0;
}

// ---------------------------------------------------------------- clear and reset

TEST_F(ResetTest, EachClearEntryTouchesOnlyItsOwnThings)
{
    struct Case {
        // A pointer to a member of TMainWindow, so the table can name entries that are read from
        // the live form on each pass.
        QAction* TMainWindow::*item;
        bool text;  // text layer cleared
        bool gfx;   // graphics layer cleared and hidden
        bool rx;    // received bytes dropped
        bool full;  // unsent bytes dropped, paste ended, log stopped, modes and region back
    };
    const Case cases[] = {
        {&TMainWindow::ClearGraphicsItem, false, true, false, false},
        {&TMainWindow::ClearTextItem, true, false, false, false},
        {&TMainWindow::ClearRingItem, false, false, true, false},
        {&TMainWindow::ResetTerminalItem, true, true, true, true},
    };
    for (const Case& c : cases) {
        QAction* item = form.get()->*c.item;
        SCOPED_TRACE(item->text().toStdString());
        MakeBusy();
        form->OnClearResetClick(item);
        // No serial thread runs here to answer the reset: the unsent bytes
        // are left for its next pass to drop.
        SerialPass();

        EXPECT_EQ(ScreenRow(1).substr(0, 10), c.text ? std::string(10, ' ') : "some text ");
        EXPECT_EQ(GfxPixel(Term().gfx, 5, 5), c.gfx ? 0u : Green);
        EXPECT_EQ(form->GfxPicture.visible, !c.gfx);
        // 11 is the length of "unprocessed", still waiting unless the ring was cleared.
        EXPECT_EQ(RxHeld(), c.rx ? 0 : 11);
        EXPECT_EQ(Transmitted(), c.full ? "" : "unsent");
        EXPECT_EQ(Term().paste.Pos != 0, !c.full);
        EXPECT_EQ(Term().screen.Log.Active, !c.full);
        EXPECT_EQ(Term().escape.MouseMode, c.full ? 0 : 1000);
        EXPECT_EQ(Term().screen.ScrollTop, c.full ? 1 : 5);
        EXPECT_EQ(Term().screen.ScrollBottom, c.full ? 24 : 10);
        EXPECT_EQ(Term().screen.InsertMode, !c.full);
        EXPECT_EQ(Term().screen.CursorEnabled, c.full);
        EXPECT_EQ(Term().screen.Foreground, c.full ? Term().screen.Colours.DefaultForeground : 2);
        if (c.full) {
            EXPECT_EQ(Term().screen.CursorCol, 1);
            EXPECT_EQ(Term().screen.CursorRow, 1);
            EXPECT_EQ(Term().gfx.GfxInkColour, 0x0000FFu) << "red ink";
        }
        // The log is stopped after each pass, so the next MakeBusy can start it again.
        StopLog(Term().screen.Log);
    }
}

TEST_F(ResetTest, AltRAndTheClearKeysReachTheSameEntries)
{
    MakeBusy();
    // Alt+C clears only the graphics and leaves the text; Alt+D then clears the text but keeps the
    // paste; Alt+R does the full reset.
    QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(GfxPixel(Term().gfx, 5, 5), 0u);
    EXPECT_EQ(ScreenRow(1).substr(0, 10), "some text ");
    QTest::keyClick(form.get(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(ScreenRow(1).substr(0, 10), std::string(10, ' '));
    EXPECT_NE(Term().paste.Pos, 0);
    QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier);
    SerialPass(); // the serial thread's part of the reset
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_FALSE(Term().screen.Log.Active);
    EXPECT_EQ(RxHeld(), 0);
    EXPECT_EQ(Transmitted(), "");
}

// ---------------------------------------------------------------- screen font

TEST_F(FontTest, SameFontRebuildsTheLayoutAndClearsBothLayers)
{
    const QSize size = form->size();
    Term().screen.ScrollTop = 5;
    Term().escape.MouseMode = 1000;
    // The current font is applied again: the window keeps its size, both layers are cleared, and
    // this lighter reset keeps the region and the mouse mode.
    form->ApplyScreenFont(form->ScreenFont);
    EXPECT_TRUE(form->MainTick->isActive()) << "the timers run again";
    EXPECT_TRUE(form->PasteTimer->isActive());
    EXPECT_TRUE(form->ReportTimer->isActive());
    StopTimers();
    EXPECT_EQ(form->size(), size);
    EXPECT_TRUE(ScreenCleared());
    EXPECT_EQ(Term().screen.ScrollTop, 5) << "a light reset keeps the modes";
    EXPECT_EQ(Term().escape.MouseMode, 1000);
    // Puts back the mouse mode the test set.
    Term().escape.MouseMode = 0;
}

TEST_F(FontTest, NewFontResizesTheWindow)
{
    // The 13-pixel font is asserted to give 8-pixel cells, so 80 columns take 640 pixels and the
    // window is 640 + 4 wide. Its height is the status label, 4 pixels, 24 rows and 4 more.
    form->ApplyScreenFont(MonospaceAt(13));
    StopTimers();
    ASSERT_EQ(Term().screen.CellWidth, 8u);
    const int labelHeight = form->StatusCursor->height();
    EXPECT_EQ(form->size(), QSize(644, labelHeight + 4 + 24 * int(Term().screen.CellHeight) + 4));
    // With minimum and maximum both equal to the size, the window cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->size());
    EXPECT_EQ(form->maximumSize(), form->size());
    EXPECT_EQ(form->ScreenPanel->size(), QSize(640, 24 * int(Term().screen.CellHeight)));
    EXPECT_EQ(form->TextPicture.width, 640);
    EXPECT_EQ(form->GfxPicture.height, 24 * int(Term().screen.CellHeight));
    EXPECT_EQ(form->KeyboardOffSign.left, 640 - 150);
    EXPECT_EQ(form->CursorBlock.rect.size(), QSize(8, int(Term().screen.CellHeight)));
    EXPECT_EQ(Term().screen.TextCanvas.Width(), 640);
    EXPECT_EQ(Term().gfx.GfxCanvas.width(), 640);
    EXPECT_TRUE(ScreenCleared());
}

TEST_F(FontTest, FontCommandAppliesAFontThatFits)
{
    const QFont before = form->ScreenFont;
    Choose(true, MonospaceAt(13));
    EXPECT_EQ(FontDialogAnswer::offered, before) << "the dialog starts at the screen font";
    // An empty TReport: a font that fits queues no report.
    EXPECT_EQ(PeekReport(), TReport{});
    EXPECT_EQ(Term().screen.CellWidth, 8u);
    EXPECT_EQ(form->ScreenFont.pixelSize(), 13);
    EXPECT_EQ(form->width(), 644);
    EXPECT_TRUE(ScreenCleared());
}

TEST_F(FontTest, RejectedOrCancelledFontLeavesTheScreenAsItWas)
{
    struct Case {
        const char* name;
        bool ok;
        int pixels;
        size_t report; // the report's kind: its index in TReport
    };
    const Case cases[] = {
        {"cancelled", false, 13, TReport().index()},
        {"narrower than 8 pixels", true, 6, TReport(TFontTooSmall{}).index()},
        {"larger than the work area", true, 200, TReport(TFontTooLarge{}).index()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeReport();
        const QFont font = form->ScreenFont;
        // Saved before the choice, so every check compares against the state before the dialog.
        const uint32_t cw = Term().screen.CellWidth, ch = Term().screen.CellHeight;
        const QSize size = form->size();
        Choose(c.ok, MonospaceAt(c.pixels));
        EXPECT_EQ(PeekReport().index(), c.report);
        EXPECT_TRUE(ScreenKept());
        EXPECT_EQ(form->ScreenFont, font);
        EXPECT_EQ(form->CursorBlock.rect.size(), QSize(int(cw), int(ch)));
        EXPECT_EQ(Term().screen.CellWidth, cw);
        EXPECT_EQ(Term().screen.CellHeight, ch);
        EXPECT_EQ(form->size(), size);
        EXPECT_FALSE(form->MainTick->isActive()) << "the timers were not touched";
    }
}

TEST_F(FontTest, TooLargeReportCarriesNeededAndAvailableSizes)
{
    // The settings file keeps at most 72 points, so the font is tried at
    // that size (96 pixels).
    QFont tried = MonospaceAt(96);
    uint32_t cw = 0, ch = 0;
    // MeasureCell gives the cell size that the 96-pixel font would use.
    MeasureCell(tried, cw, ch);
    const QRect work = form->screen()->availableGeometry();
    // The frame is the horizontal gap between the frame's left edge and the client area; title is
    // the vertical gap, which takes in the title bar and the top frame.
    const int frame = form->geometry().x() - form->frameGeometry().x();
    const int title = form->geometry().y() - form->frameGeometry().y();
    // The window's own chrome (window size minus text area) plus 80 cells across, and likewise 24
    // rows down for the height.
    const int neededWidth = form->width() - form->TextPicture.width + int(cw) * 80;
    const int neededHeight = form->height() - form->TextPicture.height + int(ch) * 24;

    Choose(true, MonospaceAt(200));
    const TReport report = PeekReport();
    // Available space is the work area less both side frames across, and less the title and the
    // bottom frame down.
    EXPECT_EQ(report, TReport(TFontTooLarge{neededWidth, neededHeight, work.width() - 2 * frame,
                                            work.height() - (title + frame)}));

    // The report timer shows it.
    form->OnReportTimer();
    EXPECT_EQ(MessageRecorder::count, 1);
    EXPECT_EQ(MessageRecorder::last, ReportText(report));
    EXPECT_EQ(PeekReport(), TReport{});
}
