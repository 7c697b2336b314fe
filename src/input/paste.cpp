#include "input/paste.h"

#include "base/clock.h"
#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <climits>
#include <fstream>
#include <iterator>

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char Tab = '\t';
constexpr char Sub = '\x1a';

// Fast mode: the longest chunk, and the shorter one for fast lines whose
// devices cannot take a long burst.
constexpr size_t ChunkMax = 160;
constexpr size_t FastLineChunkMax = 40;
constexpr int FastLineBaud = 120000;
constexpr int64_t FastModeEscQuietMs = 1000;
constexpr int64_t EchoQuietMs = 180;
constexpr int64_t CarefulCrQuietMs = 300;

std::string ClearBit7(std::string_view in)
{
    std::string out(in);
    for (char& c : out)
        c = char(uint8_t(c) & 0x7F);
    return out;
}

// CR LF becomes CR, any other LF becomes CR.
std::string LineEndsToCr(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == Cr && i + 1 < in.size() && in[i + 1] == Lf)
            ++i;
        out += in[i] == Lf ? Cr : in[i];
    }
    return out;
}

std::string DropControlBytes(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (char c : in)
        if (uint8_t(c) >= 0x20 || c == Tab || c == Cr || c == Sub)
            out += c;
    return out;
}

void DropTrailingBlanks(std::string& s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// No line ends in blanks: blanks before every CR go.
std::string DropBlanksBeforeCr(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        if (c == Cr)
            DropTrailingBlanks(out);
        out += c;
    }
    return out;
}

void EndPaste(TPasteEngine& paste)
{
    paste.Pos = 0;
    paste.Size = 0;
    paste.Buffer.clear();
}

bool PasteRunning(const TPasteEngine& paste) { return paste.Pos != 0; }

// Past the end, or a position that does not fit the buffer.
bool PasteExhausted(const TPasteEngine& paste)
{
    return paste.Pos < 0 || paste.Pos > paste.Size || size_t(paste.Size) > paste.Buffer.size();
}
bool Linked() { return LinkIsOpen(); }

int64_t SinceLastRx() { return ElapsedMs(Link.LastRxTime.load(std::memory_order_relaxed)); }

// The first tick of a paste: the clock starts and the first second runs in
// careful mode.
void BeginPaste(TPasteEngine& paste, uint64_t& lastEscTime)
{
    paste.StartTime = NowMs();
    paste.LastTime = paste.StartTime;
    lastEscTime = paste.StartTime;
    paste.CrWait = 0;
    paste.LastChar = 0;
}

bool ChunkGoesOn(const TPasteEngine& paste, size_t length, uint8_t last, int32_t nextPos)
{
    return nextPos <= paste.Size && last >= 0x20 && length < ChunkMax &&
           (Link.PortBaud <= FastLineBaud || length < FastLineChunkMax);
}

// One line (or a piece of it) per tick, and the next line only after the
// device has echoed the last one or fallen quiet.
void FastModeTick(TPasteEngine& paste)
{
    if (SinceLastRx() > EchoQuietMs)
        Link.PasteLinesPending.store(0);
    if (Link.PasteLinesPending.load() >= 1)
        return;
    std::string chunk;
    int32_t pos = paste.Pos;
    uint8_t b = 0;
    do {
        b = uint8_t(paste.Buffer[size_t(pos - 1)]);
        paste.LastChar = b;
        // Counted before queueing so an echo can never arrive before its count.
        if (b == Cr)
            Link.PasteLinesPending.fetch_add(1);
        chunk += char(b);
        ++pos;
    } while (ChunkGoesOn(paste, chunk.size(), b, pos));
    if (TxEnqueue(chunk))
        paste.Pos = pos;
    paste.LastTime = NowMs();
}

// One byte per tick; after a CR two ticks are skipped and then the device
// must have been quiet for a while.
void CarefulModeTick(TPasteEngine& paste)
{
    if (paste.LastChar == Cr && SinceLastRx() < CarefulCrQuietMs)
        return;
    const uint8_t b = uint8_t(paste.Buffer[size_t(paste.Pos - 1)]);
    paste.LastChar = b;
    if (b == Cr)
        paste.CrWait = 2;
    if (TxEnqueue(&b, 1))
        ++paste.Pos;
    paste.LastTime = NowMs();
}

} // namespace

std::string ConvertPasteText(std::string_view text)
{
    std::string s = DropBlanksBeforeCr(DropControlBytes(LineEndsToCr(ClearBit7(text))));
    DropTrailingBlanks(s);
    return s;
}

std::string JoinFileLines(std::string_view fileContent)
{
    std::string out;
    out.reserve(fileContent.size() + 1);
    size_t i = 0;
    while (i < fileContent.size()) {
        const char c = fileContent[i++];
        if (c == Cr || c == Lf) {
            if (c == Cr && i < fileContent.size() && fileContent[i] == Lf)
                ++i;
            out += Lf;
        } else {
            out += c;
        }
    }
    if (!out.empty() && !(fileContent.back() == Cr || fileContent.back() == Lf))
        out += Lf;
    return out;
}

std::string PasteFileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return {};
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad())
        return {};
    return JoinFileLines(content);
}

void StartPaste(TPasteEngine& paste, std::string_view rawText)
{
    if (PasteRunning(paste))
        return;
    std::string text = ConvertPasteText(rawText);
    // Pos counts in 32 bits and must be able to pass the end.
    if (text.empty() || text.size() >= size_t(INT32_MAX))
        return;
    paste.Buffer = std::move(text);
    paste.Size = int32_t(paste.Buffer.size());
    paste.Pos = 1;
}

void CancelPaste(TPasteEngine& paste)
{
    // The start state, but the connection information still tells how long
    // the last paste took.
    paste = TPasteEngine{{}, 0, 0, paste.StartTime, paste.LastTime};
}

int PasteTimerTick(TPasteEngine& paste, uint64_t& lastEscTime, int currentIntervalMs)
{
    int interval = currentIntervalMs;
    if (!PasteRunning(paste) && interval != PasteIdleInterval)
        interval = PasteIdleInterval;
    if (paste.Pos == 1) {
        interval = PasteBusyInterval;
        BeginPaste(paste, lastEscTime);
    }
    if ((PasteRunning(paste) && !Linked()) || PasteExhausted(paste))
        EndPaste(paste);
    if (!PasteRunning(paste) || !Linked())
        return interval;
    if (paste.CrWait > 0) {
        --paste.CrWait;
        return interval;
    }
    if (ElapsedMs(lastEscTime) > FastModeEscQuietMs)
        FastModeTick(paste);
    else
        CarefulModeTick(paste);
    return interval;
}
