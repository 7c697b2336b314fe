#pragma once
// The status strip: what its eight labels (the slots of TStatusSlot) show, in
// which colour, and when they are visible. Pure functions of their inputs,
// plus StatusStripNow, which reads the program's state. The window writes a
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
uint32_t PasteLabelColour(int64_t msSinceEsc);

// SlotModem: the modem lines. modemBits are the TIOCMGET bits; queryOk false
// when that query failed.
std::string ModemLabelText(int linkState, bool queryOk, int modemBits);
// Queries the open port (TIOCMGET) when connected.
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

// The whole strip from the program's state, one entry per slot.
// fillPercent, serialStalled and blinkPhase come from the main tick.
// Write rules for the window: captions and the colours of SlotRxAge and
// SlotTxAge on change; the colours of SlotFill and SlotPaste only when their
// caption changes; SlotLink's colour at blink-phase updates; SlotLogging is
// fixed; the visibility every run.
std::array<StatusLabel, StatusSlots> StatusStripNow(const Terminal& t, int fillPercent, bool serialStalled, int blinkPhase);
