#pragma once
// The status strip: what its eight labels (the slots of TStatusSlot) show, in
// which colour, and when they are visible. Pure functions of their inputs,
// plus StatusInputsNow, which reads the program's state as raw values. The
// window formats the strip only when those values changed, and writes a
// caption or colour only when it differs from what the label shows.
#include <array>
#include <cstdint>
#include <string>

// SlotCursor: last byte, cursor and last key, "41 row=05 col=12 key=0D"; the key
// 0xFF (CR LF) shows as a backslash and n.
struct Terminal;

std::string CursorLabelText(uint8_t lastChar, int32_t row, int32_t col, uint8_t keyCode);

// SlotRxAge and SlotTxAge: a time since an event, "01.2s", "59:59" or " >1h ".
// A negative age (a stamp from the future) counts as 0.
std::string AgeLabelText(int64_t ms);
// The age rounded down to the step its label shows (a tenth of a second, a
// second, an hour): two ages give the same text exactly when these are equal.
int64_t AgeShown(int64_t ms);
// Milliseconds from an age of ms until its label shows the next step; a very
// large value once the label no longer changes (" >1h ").
int64_t MsToNextAgeStep(int64_t ms);
// SlotRxAge and SlotTxAge colour: while the serial thread is stalled, yellow
// when it is stuck inside the call the slot watches (read for SlotRxAge,
// write for SlotTxAge), lime otherwise; transparent while it runs.
uint32_t AgeLabelColour(bool serialStalled, bool stuckInCall);

// SlotFill: the receive-ring fill "07%" and its colour (set when the text changes).
std::string FillLabelText(int percent);
uint32_t FillLabelColour(int percent);

// SlotLink: "online", flashing yellow and lime in alternate blink phases while
// the display is held. Written at every blink-phase update.
uint32_t LinkLabelColour(bool displayHold, int blinkPhase);

// SlotPaste: the bytes of the paste still to send "[001000]", or "000000" when
// no paste runs; coloured aqua within 500 ms of the last escape sequence, lime
// otherwise (set only when the text changes).
std::string PasteLabelText(int32_t pastePos, int32_t pasteSize);
bool EscapeRecent(int64_t msSinceEsc);
constexpr int64_t EscapeRecentMs = 500;
uint32_t PasteLabelColour(bool escapeRecent);

// SlotModem: the modem lines. modemBits are the TIOCMGET bits; queryOk false
// when that query failed.
std::string ModemLabelText(int linkState, bool queryOk, int modemBits);
// The modem lines as asked of the port.
struct TModemLines {
    bool queryOk = false;
    int bits = 0;
    bool operator==(const TModemLines&) const = default;
};
// Queries the open port (TIOCMGET); not ok while no port is open.
TModemLines ModemLinesNow();
std::string ModemLabelNow();

// The slots of the strip, left to right.
enum TStatusSlot : int {
    SlotCursor,  // last byte, cursor, last key
    SlotRxAge,   // time since the last receive
    SlotTxAge,   // time since the last send
    SlotFill,    // receive ring fill
    SlotLink,    // "online"
    SlotLogging, // "logging"
    SlotPaste,   // paste still to send
    SlotModem,   // modem lines
    StatusSlots,
};

// Visibility of every slot.
std::array<bool, StatusSlots> StatusVisibility(int linkState, bool serialStalled, bool lampTest, bool logActive,
                                     bool pasting);

struct StatusLabel {
    std::string caption;
    uint32_t colour;
    bool visible;
};

// Everything the strip shows, as the raw values it is formatted from. Two
// sets of inputs give the same strip exactly when they are equal, so the
// window compares these on every tick and formats only on a change.
struct TStatusInputs {
    uint8_t lastChar = 0;
    int32_t row = 0;
    int32_t col = 0;
    uint8_t keyCode = 0;
    int64_t rxAge = 0; // AgeShown of the time since the last receive
    int64_t txAge = 0; // AgeShown of the time since the last send
    bool serialStalled = false;
    bool inRead = false;
    bool inWrite = false;
    int fillPercent = 0;
    int linkState = 0;
    bool lampTest = false;
    bool logActive = false;
    bool displayHold = false;
    int blinkPhase = 0;
    int32_t pastePos = 0;
    int32_t pasteSize = 0;
    bool escapeRecent = false;
    TModemLines modem;
    bool operator==(const TStatusInputs&) const = default;
};

// The strip's inputs from the program's state. fillPercent, serialStalled
// and blinkPhase come from the main tick; modem from ModemLinesNow, which the
// window asks no more often than it paints.
TStatusInputs StatusInputsNow(const Terminal& t, int fillPercent, bool serialStalled, int blinkPhase,
                              TModemLines modem);

// Milliseconds until the strip changes by time alone, all else staying as it
// is: the next step of an age or the end of the aqua paste colour.
int64_t MsToNextStripChange(const Terminal& t, bool serialStalled);

// The whole strip, one entry per slot.
// Write rules for the window: captions and the colours of SlotRxAge and
// SlotTxAge on change; the colours of SlotFill and SlotPaste only when their
// caption changes; SlotLink's colour on change; SlotLogging is fixed; the
// visibility on change.
std::array<StatusLabel, StatusSlots> StatusStripOf(const TStatusInputs& in);
// The same from the program's state as it is now, the modem lines asked.
std::array<StatusLabel, StatusSlots> StatusStripNow(const Terminal& t, int fillPercent, bool serialStalled, int blinkPhase);
