#pragma once
// The main window. Its members are its widgets and its methods the event
// handlers, each named for its role; all terminal state lives in the core
// modules, the window only turns events into calls of the core and shows the
// core's state.
#include "app/keystate_ui.h"
#include "app/status.h"
#include "app/tick.h"
#include "colour/colourvalue.h"
#include "options/bell.h"
#include "input/terminal.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <array>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QPlainTextEdit;
class QSocketNotifier;
class QTimer;

// A picture laid on the screen panel (the text layer, the graphics layer and
// the keyboard-off picture). The panel paints them itself, so mouse events
// over them always reach the panel in panel coordinates.
struct TPanelPicture {
    bool visible = true;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class TMainWindow;

// The screen panel: paints the text layer, the graphics layer over it, the
// keyboard-off picture and the cursor block, and reports mouse events to the
// window.
class TScreenPanel : public QWidget {
public:
    explicit TScreenPanel(TMainWindow* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    TMainWindow* form_;
};

// The cursor block as the panel paints it: a block of one cell in the
// cursor's colour, over both layers.
struct TCursorBlock {
    QRect rect;
    uint32_t colour = clRed;
    bool shown = true;
    bool operator==(const TCursorBlock&) const = default;
};

// The two layers as a paint shows them: by their generations, and whether
// the graphics layer is shown.
struct TLayersShown {
    uint64_t textGeneration = ~0ull;
    uint64_t gfxGeneration = ~0ull;
    bool gfxVisible = false;
    bool operator==(const TLayersShown&) const = default;
};

// What one paint cycle shows: the layers, the cursor block and the status
// strip's inputs. A cycle paints only what differs from the last one.
struct TPaintState {
    TLayersShown layers;
    TCursorBlock cursor;
    std::optional<TStatusInputs> status;
    bool operator==(const TPaintState&) const = default;
};

// Hands a mouse press, release or move of the panel to the window's panel
// handlers with the widget as sender; false for other events.
bool ForwardMouseEvent(TMainWindow* form, QObject* sender, QEvent* event);

// The frame around the screen, drawn in palette entry 0.
class TScreenFrame : public QWidget {
public:
    // The frame is painted in entry 0 of the terminal's palette.
    TScreenFrame(QWidget* parent, const TColours& colours) : QWidget(parent), colours_(colours) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TColours& colours_;
};

// The font dialog of the screen-font command (QFontDialog::getFont with the
// title "Select Screen Font"); tests put their own answer in its place.
using ScreenFontDialogCall = QFont (*)(bool* ok, const QFont& initial, QWidget* parent);
QFont AskScreenFont(bool* ok, const QFont& initial, QWidget* parent);

class TMainWindow : public QWidget {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;
    // Switches the terminal to the Linux console mode for this run; the
    // title says so.
    void EnableLinuxConsole();

    // The terminal this window shows and feeds.
    Terminal terminal;
    // The main tick's own state (throttle, fade-in, blink, the link state
    // the caption shows).
    TMainTick TickState;
    // The screen font setting (the cursor block's and the copy view's font;
    // the terminal's text layer draws with a copy of it).
    QFont ScreenFont = DesignScreenFont();
    // The bell's volume and its thread, which ends with the window.
    TBellPlayer Bell;
    // Whether the application has the keyboard focus.
    bool WindowActive = false;
    // The application title: "offline", or the port and its speed.
    std::string ApplicationTitle = "offline";
    ScreenFontDialogCall ScreenFontDialog = AskScreenFont;

    // Widgets: the status strip (one label per TStatusSlot), the screen and
    // what lies on it, the timers and the popup menu with its entries.
    QLabel* StatusCursor = nullptr;
    QLabel* StatusRxAge = nullptr;
    QLabel* StatusTxAge = nullptr;
    QLabel* StatusFill = nullptr;
    QLabel* StatusLink = nullptr;
    QLabel* StatusLogging = nullptr;
    QLabel* StatusPaste = nullptr;
    QLabel* StatusModem = nullptr;
    TScreenFrame* ScreenFrame = nullptr;
    TScreenPanel* ScreenPanel = nullptr;
    TPanelPicture TextPicture;
    TPanelPicture GfxPicture;
    TPanelPicture KeyboardOffSign;
    QImage KeyboardOffBitmap;
    // The cursor block, painted by the panel; what the last paint cycle showed.
    TCursorBlock CursorBlock;
    QPlainTextEdit* SelectionView = nullptr;
    QFrame* BellOverlay = nullptr;
    QLabel* BellOverlayText = nullptr;
    QWidget* StatusSpacer = nullptr;
    QTimer* MainTick = nullptr;
    // Paints a change that came too soon after the last paint cycle, once
    // the cycle is due.
    QTimer* PaintTimer = nullptr;
    QTimer* PasteTimer = nullptr;
    QTimer* ReportTimer = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ConnectItem = nullptr;
    QAction* DisconnectItem = nullptr;
    QAction* LogToFileItem = nullptr;
    QAction* StopLoggingItem = nullptr;
    QAction* SelectCopyItem = nullptr;
    QMenu* PasteMenu = nullptr;
    QAction* PasteClipboardItem = nullptr;
    QAction* PasteFileItem = nullptr;
    QAction* CancelPasteItem = nullptr;
    QAction* ScreenFontItem = nullptr;
    QMenu* FontColourMenu = nullptr;
    QAction* FontRedItem = nullptr;
    QAction* FontGreenItem = nullptr;
    QAction* FontYellowItem = nullptr;
    QAction* FontBlueItem = nullptr;
    QAction* FontMagentaItem = nullptr;
    QAction* FontCyanItem = nullptr;
    QAction* FontWhiteItem = nullptr;
    QAction* SwapBlackWhiteItem = nullptr;
    QMenu* DimmingMenu = nullptr;
    QAction* DimEnabledItem = nullptr;
    QAction* DimBright1Item = nullptr;
    QAction* DimBright2Item = nullptr;
    QAction* PaletteEditorItem = nullptr;
    QMenu* ClearResetMenu = nullptr;
    QAction* ClearGraphicsItem = nullptr;
    QAction* ClearTextItem = nullptr;
    QAction* ClearRingItem = nullptr;
    QAction* ResetTerminalItem = nullptr;
    QMenu* DiagnosticsMenu = nullptr;
    QAction* DiagnosticsOffItem = nullptr;
    QAction* DiagnosticsRxItem = nullptr;
    QAction* DiagnosticsCodesItem = nullptr;
    QAction* ExitItem = nullptr;
    QAction* TitleItem = nullptr;

    // Application events.
    void OnApplicationActivate();
    void OnApplicationDeactivate();
    void OnApplicationIdle();

    // Timers.
    void OnMainTick();
    void OnPaintTimer();
    void OnPasteTimer();
    void OnReportTimer();

    // Keys (the window sees them before any child).
    void OnKeyDown(int& key, Qt::KeyboardModifiers shift);
    void OnKeyPress(uint8_t key);
    void OnKeyUp(int key, Qt::KeyboardModifiers shift);
    bool OnMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta);

    // Mouse over the screen panel; x, y relative to sender.
    void OnScreenMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnScreenMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnScreenMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);

    // Menu.
    void OnPopupMenuShow();
    void OnConnectClick(QObject* sender);
    void OnDisconnectClick();
    void OnLogToFileClick();
    void OnStopLoggingClick();
    void OnSelectCopyClick();
    void OnPasteClick(QObject* sender);
    void OnCancelPasteClick();
    void OnScreenFontClick();
    void OnFontColourClick(QObject* sender);
    void OnDimmingClick(QObject* sender);
    void OnPaletteEditorClick();
    void OnClearResetClick(QObject* sender);
    void OnDiagnosticsClick(QObject* sender);
    void OnExitClick();

    // Closes the text selection view.
    void CloseSelectionView();
    // The window's alpha blending value, 0 (transparent) .. 255 (opaque).
    int AlphaBlendValue() const { return alpha_; }
    void SetAlphaBlendValue(int alpha);
    // Control-string input (Alt+7) and the bell volume keys (Alt+comma, Alt+full stop).
    void ControlStringInput();
    void BellVolumeStepShown(int direction);
    // Gives the screen a new font that has been checked to fit.
    void ApplyScreenFont(const QFont& font);
    // Repaints the screen panel when a layer changed since it was last shown.
    void RepaintScreenIfChanged();
    // The least time between two paint cycles while changes keep coming
    // (at most 30 cycles a second), half as long again after a cycle that
    // repainted the whole panel; the first change after a quiet spell is
    // painted at once.
    int PaintCycleSpacingMs = 33;
    // A key went down or up: the cursor colour asks for Shift and Caps Lock anew.
    void MarkKeyStateStale() { keyStateStale_ = true; }
    // Lays the window out from the cell size (start and font change).
    void LayoutFromCell();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnCreate();
    void OnDestroy();
    void BuildComponents();
    void BuildPopupMenu();
    void UpdateCursorColour();
    void UpdateCaption();
    void UpdateBellOverlay();
    void UpdateKeyboardOffPicture();
    bool TickBusy() const;
    int64_t MsToNextShownChange() const;
    void ScheduleMainTick();
    // Running, at a longer interval than the regular one.
    bool TickSleeping() const;
    void WakeMainTick();
    void OnReaderWake();
    void ServePaintCycle();
    int PaintSpacingMs() const;
    TPaintState PaintStateNow();
    TCursorBlock CursorBlockNow() const;
    TModemLines ModemLinesForPaint();
    void Paint(const TPaintState& now);
    TLayersShown LayersNow() const;
    void ShowLayers(const TLayersShown& now);
    void PaintScreenChanges(const TLayersShown& now);
    void PaintCursorBlock(const TCursorBlock& now);
    void PaintStatusStrip(const TStatusInputs& now);
    void ShowPointerShape();
    void InstallMessageBoxes();
    void LoadStartupSettings();
    void LoadStartupPaletteFile();
    void StartWorkerThreads();
    void ShowPopupMenuAt(const QPoint& globalPos);

    int alpha_ = 255;
    bool firstActivation_ = true;
    bool destroyed_ = false;
    int bellOverlayRemaining_ = 0;
    // What the last paint cycle showed, and when it ran.
    TPaintState shown_;
    uint64_t lastPaintCycle_ = 0;
    bool wholePanelPainted_ = false;
    // The last key, click or wheel turn anywhere in the application, and the
    // watcher of the serial thread's wake-up (none without an eventfd).
    uint64_t lastUserInput_ = 0;
    QSocketNotifier* readerWake_ = nullptr;
    // The receive ring's fill as this tick found it, before taking bytes.
    int fillPercent_ = 0;
    // The modem lines as last asked, and when.
    TModemLines modemLines_;
    uint64_t modemLinesTime_ = 0;
    bool doubleBuffered_ = true;
    // Shift and Caps Lock as last asked of the X server (see UpdateCursorColour).
    KeyState keyState_;
    bool keyStateStale_ = true;
    uint64_t keyStateTime_ = 0;
    // The cursor block's colour from the keys (it starts red).
    uint32_t cursorColour_ = clRed;
    // The status strip as last written; empty until the first paint, which
    // compares with what the labels show.
    std::optional<std::array<StatusLabel, 8>> shownStrip_;
    // The receive ring's figures for measuring scripts (off unless asked for).
    TRingStats ringStats_ = RingStatsFromEnvironment();
    bool popupAttached_ = true;
};

// The main window while one exists (from its constructor on, until its
// destructor has run), found among the application's top-level widgets. The
// message boxes need it as their parent to sit over it and block it: the
// core reports through a plain function (SetMessageSink) that carries no
// window.
TMainWindow* MainWindowNow();
