#pragma once
// The main window. Its members carry the component names and its methods the
// handler names; all terminal state lives in the core modules, the window only
// turns events into calls of the core and shows the core's state.
#include "app/keystate_ui.h"
#include "app/status.h"
#include "app/tick.h"
#include "colour/colourvalue.h"
#include "input/terminal.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <array>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QPlainTextEdit;
class QTimer;

// A picture laid on the screen panel (the text layer, the graphics layer and
// the keyboard-off picture). The panel paints them itself, so mouse events
// over them always reach the panel in panel coordinates.
struct TImage {
    bool visible = true;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class TForm1;

// The screen panel: paints the text layer, the graphics layer over it and the
// keyboard-off picture, and reports mouse events to the window.
class TScreenPanel : public QWidget {
public:
    explicit TScreenPanel(TForm1* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    TForm1* form_;
};

// The cursor block: a label on the panel whose mouse events go to the panel's
// handlers with the label as sender.
class TCursorLabel : public QLabel {
public:
    explicit TCursorLabel(TForm1* form, QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    TForm1* form_;
};

// Hands a mouse press, release or move of the panel or the cursor block to the
// window's panel handlers with the widget as sender; false for other events.
bool ForwardMouseEvent(TForm1* form, QObject* sender, QEvent* event);

// The frame around the screen, drawn in palette entry 0.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
    // Switches the terminal to the Linux console mode for this run; the
    // title says so.
    void EnableLinuxConsole();

    // The terminal this window shows and feeds.
    Terminal terminal;

    // Components.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    TShape* Shape1 = nullptr;
    TScreenPanel* Panel1 = nullptr;
    TImage Image1;
    TImage Image2;
    TImage Image3;
    QImage Image3Picture;
    TCursorLabel* VTcursor = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label9 = nullptr;
    QWidget* Bevel1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer4 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuItem1A = nullptr;
    QAction* MenuItem1B = nullptr;
    QAction* MenuItem2A = nullptr;
    QAction* MenuItem2B = nullptr;
    QAction* MenuItem3 = nullptr;
    QMenu* MenuItem4A = nullptr;
    QAction* MenuItem4A1 = nullptr;
    QAction* MenuItem4A2 = nullptr;
    QAction* MenuItem4B = nullptr;
    QAction* MenuItem5 = nullptr;
    QMenu* MenuItem6 = nullptr;
    QAction* MenuItem6A = nullptr;
    QAction* MenuItem6B = nullptr;
    QAction* MenuItem6C = nullptr;
    QAction* MenuItem6D = nullptr;
    QAction* MenuItem6E = nullptr;
    QAction* MenuItem6F = nullptr;
    QAction* MenuItem6G = nullptr;
    QAction* MenuItem6H = nullptr;
    QMenu* MenuItem7 = nullptr;
    QAction* MenuItem7A = nullptr;
    QAction* MenuItem7B = nullptr;
    QAction* MenuItem7C = nullptr;
    QAction* MenuItem8 = nullptr;
    QMenu* MenuItem9 = nullptr;
    QAction* MenuItem9A = nullptr;
    QAction* MenuItem9B = nullptr;
    QAction* MenuItem9C = nullptr;
    QAction* MenuItem9D = nullptr;
    QMenu* MenuItem10 = nullptr;
    QAction* MenuItem10A = nullptr;
    QAction* MenuItem10B = nullptr;
    QAction* MenuItem10C = nullptr;
    QAction* MenuItem11 = nullptr;
    QAction* MenuItem12 = nullptr;

    // Application events.
    void ApplicationPropertiesActivate();
    void ApplicationPropertiesDeactivate();
    void ApplicationPropertiesIdle();

    // Timers.
    void Timer1Timer();
    void Timer3Timer();
    void Timer4Timer();

    // Keys (the window sees them before any child).
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void FormKeyPress(uint8_t key);
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);
    bool FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta);

    // Mouse over the screen panel or the cursor block; x, y relative to sender.
    void Panel1MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Panel1MouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Panel1MouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);

    // Menu.
    void PopupMenu1Popup();
    void MenuItem1AClick(QObject* sender);
    void MenuItem1BClick();
    void MenuItem2AClick();
    void MenuItem2BClick();
    void MenuItem3Click();
    void MenuItem4A1and2Click(QObject* sender);
    void MenuItem4BClick();
    void MenuItem5Click();
    void MenuItem6MultiClick(QObject* sender);
    void MenuItem7MultiClick(QObject* sender);
    void MenuItem8Click();
    void MenuItem9MultiClick(QObject* sender);
    void MenuItem10MultiClick(QObject* sender);
    void MenuItem11Click();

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
    // A key went down or up: the cursor colour asks for Shift and Caps Lock anew.
    void MarkKeyStateStale() { keyStateStale_ = true; }
    // Lays the window out from the cell size (start and font change).
    void LayoutFromCell();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void BuildComponents();
    void BuildPopupMenu();
    void UpdateCursorColour();
    void UpdateBlink();
    void UpdateCaption();
    void UpdateStatusStrip();
    void UpdateBellOverlay();
    void UpdateKeyboardOffPicture();
    void PlaceCursorBlock();
    void UpdateLinkLampColour();
    void InstallMessageBoxes();
    void LoadStartupSettings();
    void LoadStartupPaletteFile();
    void StartWorkerThreads();
    void ShowPopupMenuAt(const QPoint& globalPos);

    int alpha_ = 255;
    bool firstActivation_ = true;
    bool destroyed_ = false;
    int bellOverlayRemaining_ = 0;
    uint64_t shownTextGeneration_ = ~0ull;
    uint64_t shownGfxGeneration_ = ~0ull;
    bool shownGfxVisible_ = false;
    bool doubleBuffered_ = true;
    // Shift and Caps Lock as last asked of the X server (see UpdateCursorColour).
    KeyState keyState_;
    bool keyStateStale_ = true;
    uint64_t keyStateTime_ = 0;
    // The cursor block's colour as last set (it starts red).
    uint32_t cursorColour_ = clRed;
    // The status strip as last written; empty until the first run, which
    // compares with what the labels show.
    std::optional<std::array<StatusLabel, 8>> shownStrip_;
    // The receive ring's figures for measuring scripts (off unless asked for).
    TRingStats ringStats_ = RingStatsFromEnvironment();
    bool popupAttached_ = true;
};

// The one main window, for the parts of the program that reach its components.
extern TForm1* Form1;
// Whether the application has the keyboard focus.
extern bool WindowActive;
// The application title: "offline", or the port and its speed.
extern std::string ApplicationTitle;
// The font dialog of the screen-font command (QFontDialog::getFont with the
// title "Select Screen Font"); tests put their own answer in its place.
using ScreenFontDialogCall = QFont (*)(bool* ok, const QFont& initial, QWidget* parent);
extern ScreenFontDialogCall ScreenFontDialog;
