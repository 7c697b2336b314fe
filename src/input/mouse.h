#pragma once
// Mouse reporting and the wheel, without the window: the window turns its
// mouse events into the calls below. MouseMode itself belongs to the escape
// interpreter (interp/escape.h), which sets it.
#include <cstdint>
#include <string>
#include <string_view>

struct Terminal;

// The mouse state of a terminal; the start state has no cell seen yet.
struct TMouseState {
    // The 1-based cell last under the pointer; -1 until the first event.
    int32_t MouseCol = -1;
    int32_t MouseRow = -1;
};

// Where a mouse event happened: on the screen panel (pixel coordinates
// relative to the panel) or on the cursor block lying on it.
enum class TMouseSource { ScreenPanel, CursorBlock };
enum class TMouseEvent { Move, Down, Up };

// Writes "WARNING: unexpected mouse <move|down|up> event from <senderName>"
// to standard output: for an event the window got from any other widget.
void WarnUnexpectedMouseSender(TMouseEvent kind, std::string_view senderName);

// 4 for Shift, 8 for Alt, 16 for Ctrl, added up (0..28).
int MouseModifierValue(bool shift, bool alt, bool ctrl);

// Sets MouseCol and MouseRow from an event: the cursor's cell (column at most
// 80) for the cursor block, the cell under pixel (x, y) for the panel.
void MouseEventCell(Terminal& t, TMouseSource source, int x, int y);

// The report of a press (press = true) or release for a MouseMode, a cell and
// a modifier value; empty when the mode has no report for it.
std::string MouseReport(int32_t mode, bool press, int32_t col, int32_t row, int modifiers);

// The arrow sequence of one wheel event: up/down, or left/right with Shift;
// empty for a delta of 0.
std::string WheelSequence(int delta, bool shift);

// The three mouse handlers of the screen panel and the cursor block. x and y
// are pixels relative to the source; modifiers is MouseModifierValue's sum.
// A report is queued only while connected, with MouseMode above 0, for the
// left button, with no paste running and for a cell on the screen.
void MouseMove(Terminal& t, TMouseSource source, int x, int y);
void MousePress(Terminal& t, TMouseSource source, bool leftButton, int modifiers, int x, int y);
void MouseRelease(Terminal& t, TMouseSource source, bool leftButton, int modifiers, int x, int y);

// The window's wheel handler. Returns false, doing nothing, while the text
// selection view is shown (the event is left to the view); otherwise queues
// the arrow sequence (connected and no paste only) and returns true: the
// event is handled and the window must not scroll.
bool MouseWheel(const Terminal& t, int delta, bool shift, bool selectionShown);
