#pragma once
// The paste engine.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// The paste engine's state; the initialisers are the start state. Each
// terminal holds one (input/terminal.h): it pastes on the link that terminal
// answers on.
struct TPasteEngine {
    std::string Buffer;
    int32_t Size = 0;
    // 1-based index of the next byte to send; 0 = no paste in progress.
    int32_t Pos = 0;
    // When the last paste started and last sent (the connection information
    // shows the time it took).
    uint64_t StartTime = 0;
    uint64_t LastTime = 0;
    uint8_t CrWait = 0;
    uint8_t LastChar = 0;
};

// The cleaned-up text of a paste: bit 7 cleared, CR LF and lone LF made CR,
// control bytes other than TAB, CR and SUB removed, blanks before a CR and at
// the end removed.
std::string ConvertPasteText(std::string_view text);
// A text file read as lines (ended by CR, LF or CR LF), each line followed by
// an LF, the last one included.
std::string JoinFileLines(std::string_view fileContent);
// The joined lines of a text file; empty when it cannot be read.
std::string PasteFileText(const std::string& path);

// Starts a paste of the converted text; nothing while a paste runs or when
// nothing is left after conversion. The paste timer does the sending.
void StartPaste(TPasteEngine& paste, std::string_view rawText);
// Ends the paste in progress, if any ("CANCEL paste", Alt+Z, the full reset):
// the paste engine's start state.
void CancelPaste(TPasteEngine& paste);

// One tick of the paste timer. Returns the interval the timer should have
// from now on (300 ms idle, 15 ms while a paste runs). lastEscTime is the
// terminal's time of the last escape sequence received: within a second of
// it the paste goes byte by byte; a paste's first tick sets it to its start.
int PasteTimerTick(TPasteEngine& paste, uint64_t& lastEscTime, int currentIntervalMs);
constexpr int PasteIdleInterval = 300;
constexpr int PasteBusyInterval = 15;
