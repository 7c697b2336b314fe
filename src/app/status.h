#pragma once
// The status strip: what Label1 .. Label8 show, in which colour, and when they
// are visible. Pure functions of their inputs, plus StatusStripNow, which reads
// the program's state. The window writes a caption or colour only when it
// differs from what the label shows.
#include <array>
#include <cstdint>
#include <string>

// Label1: last byte, cursor and last key, "41 row=05 col=12 key=0D"; the key
// 0xFF (CR LF) shows as a backslash and n.
struct Terminal;

std::string CursorLabelText(uint8_t lastChar, int32_t row, int32_t col, uint8_t keyCode);

// Label2 and Label3: a time since an event, "01.2s", "59:59" or " >1h ".
// A negative age (a stamp from the future) counts as 0.
std::string AgeLabelText(int64_t ms);
// Label2 and Label3 colour: while the serial thread is stalled, yellow when it
// is stuck inside the call the label watches (read for Label2, write for
// Label3), lime otherwise; transparent while it runs.
uint32_t AgeLabelColour(bool serialStalled, bool stuckInCall);

// Label4: the receive-ring fill "07%" and its colour (set when the text changes).
std::string FillLabelText(int percent);
uint32_t FillLabelColour(int percent);

// Label5: "online", flashing yellow and lime in alternate blink phases while
// the display is held. Written at every blink-phase update.
uint32_t LinkLabelColour(bool displayHold, int blinkPhase);

// Label7: the bytes of the paste still to send "[001000]", or "000000" when
// no paste runs; coloured aqua within 500 ms of the last escape sequence, lime
// otherwise (set only when the text changes).
std::string PasteLabelText(int32_t pastePos, int32_t pasteSize);
uint32_t PasteLabelColour(int64_t msSinceEsc);

// Label8: the modem lines. modemBits are the TIOCMGET bits; queryOk false
// when that query failed.
std::string ModemLabelText(int linkState, bool queryOk, int modemBits);
// Queries the open port (TIOCMGET) when connected.
std::string ModemLabelNow();

// The slots of the strip: Label1 .. Label8 in order.
enum TStatusSlot : int {
    SlotCursor,  // Label1: last byte, cursor, last key
    SlotRxAge,   // Label2: time since the last receive
    SlotTxAge,   // Label3: time since the last send
    SlotFill,    // Label4: receive ring fill
    SlotLink,    // Label5: "online"
    SlotLogging, // Label6: "logging"
    SlotPaste,   // Label7: paste still to send
    SlotModem,   // Label8: modem lines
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
// Write rules for the window: captions and the colours of Label2 and Label3
// on change; the colours of Label4 and Label7 only when their caption
// changes; Label5's colour at blink-phase updates; Label6 is fixed; the
// visibility every run.
std::array<StatusLabel, StatusSlots> StatusStripNow(const Terminal& t, int fillPercent, bool serialStalled, int blinkPhase);
