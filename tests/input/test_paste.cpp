// The paste engine: conversion of the text and the pacing of the paste timer.
// The ticks are driven directly; the time stamps the engine reads are set in
// the past or present, and the transmit ring is drained by the test.
#include "support/core.h"

#include "base/clock.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The fixture runs the paste timer by hand. Each `Tick` feeds back the interval returned by the
// previous one, so the tests see the same interval sequence a real timer would.
class PasteTest : public ::testing::Test {
protected:
    // Connected at 115200 to a device that has been quiet for a while.
    void SetUp() override
    {
        FreshCore();
        // An open link is needed for anything to go out; `LinkLossEndsThePaste` shows that a
        // closed link ends the paste.
        Link.LinkState = LinkOpen;
        // At 115200 the fast-mode chunk is 160 bytes, per the table in
        // `FastModeChunksByLineSpeed`. From 230400 up it drops to 40.
        Link.PortBaud = 115200;
        // Starting quiet satisfies both waits the engine makes on the device from the very first
        // tick: 300 ms after a CR in careful mode and 180 ms in fast mode.
        DeviceQuiet();
    }

    // 2000 ms in the past is longer than either quiet wait. The current time makes the device
    // count as talking, so the engine holds back where it waits for quiet.
    static void DeviceQuiet() { Link.LastRxTime = NowMs() - 2000; }
    static void DeviceTalking() { Link.LastRxTime = NowMs(); }
    // A recent escape sequence keeps the engine in careful mode, one byte per tick; a stamp 2000
    // ms back lets fast mode run. `EscapeJustNow` brings careful mode back.
    static void NoEscapesForASecond() { Term().LastEscTime = NowMs() - 2000; }
    static void EscapeJustNow() { Term().LastEscTime = NowMs(); }

    // Moves Link.TxRead back so the ring holds n bytes more than the engine queued;
    // TxEnqueue then gives up after its wait.
    static void FillRing(int n) { Link.TxRead = (Link.TxWrite - n + TxRingSize) % TxRingSize; }

    // After the tick, the ring is drained, so what is returned is exactly what this tick queued
    // and the next tick finds room in the ring.
    std::string Tick()
    {
        interval = PasteTimerTick(Term().paste, Term().LastEscTime, interval);
        return TakeTransmitted();
    }

    // Starts a paste whose first byte goes out in careful mode on the first
    // tick, then leaves careful mode.
    void StartFast(const std::string& text)
    {
        StartPaste(Term().paste, text);
        // `Pos` 0 means no paste is running. After a start it counts from 1, so `Pos` 1 means
        // `Buffer[0]` goes next.
        ASSERT_EQ(Term().paste.Pos, 1);
        ASSERT_EQ(Tick(), text.substr(0, 1));
        // The stamp is pushed back only after this first tick, because that tick itself stamps
        // `LastEscTime` with the paste start.
        ASSERT_EQ(interval, PasteBusyInterval);
        NoEscapesForASecond();
    }

    // The idle interval is the value the timer returns whenever no paste is running.
    int interval = PasteIdleInterval;
};

struct ConvertCase {
    const char* name;
    std::string in;
    std::string out;
};

TEST_F(PasteTest, ConvertsText)
{
    // Conversion rules, traced by the cases below. Bit 7 is cleared first, so `0x8A` becomes LF
    // and then a break. Every break form becomes CR, except that LF CR is two breaks. Blanks
    // before a break or the end go, even across a removed control byte; a TAB is not trimmed as a
    // blank.
    const ConvertCase cases[] = {
        {"two lines, blanks before CR LF", "first  \r\nsecond", "first\rsecond"},
        {"lone LF and lone CR", "a\nb\rc", "a\rb\rc"},
        {"LF CR stays two breaks", "a\n\rb", "a\r\rb"},
        {"bit 7 cleared", "\xC1\xE2\xFF", "Ab\x7F"},
        {"bit 7 cleared gives LF", "a\x8A" "b", "a\rb"},
        {"NUL and ESC removed", std::string("a\0b\x1b[1mc", 8), "ab[1mc"},
        {"TAB, SUB and DEL kept", "a\tb\x1a\x7f", "a\tb\x1a\x7f"},
        {"blanks before a removed control byte", "ab  \x01\r", "ab\r"},
        {"trailing blanks at the end", "end   ", "end"},
        {"tab before CR stays", "a\t \r", "a\t\r"},
        {"only blanks and breaks", "  \n \r\n  ", "\r\r"},
        {"only blanks", "     ", ""},
        {"empty", "", ""},
    };
    for (const ConvertCase& c : cases)
        EXPECT_EQ(ConvertPasteText(c.in), c.out) << c.name;
}

TEST_F(PasteTest, JoinsFileLines)
{
    // Every line comes out ending in LF: CR LF and lone CR become LF, a missing last break is
    // added, and empty input stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\nc\n", "a\nb\nc\n"},  {"a\r\nb\r\nc", "a\nb\nc\n"}, {"a\rb\r", "a\nb\n"},
        {"a\n\nb", "a\n\nb\n"},      {"\n", "\n"},                 {"", ""},
        {"no break", "no break\n"},  {"a\n\r\nb", "a\n\nb\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JoinFileLines(in), out) << in;
}

TEST_F(PasteTest, ReadsTextFile)
{
    // The process id in the name keeps concurrent test runs from sharing the file.
    const std::string path = testing::TempDir() + "paste_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream f(path, std::ios::binary);
        f << "10 PRINT 1\n20 PRINT 2\n30 END";
    }
    // The last line had no break, so `JoinFileLines` adds one; after conversion the file ends in
    // CR.
    EXPECT_EQ(ConvertPasteText(PasteFileText(path)), "10 PRINT 1\r20 PRINT 2\r30 END\r");
    std::filesystem::remove(path);
    // A file that cannot be read gives empty text, which `StartsOnlyWithTextAndOnlyOnce` shows
    // starts no paste.
    EXPECT_EQ(PasteFileText(path), "");
}

TEST_F(PasteTest, StartsOnlyWithTextAndOnlyOnce)
{
    // The control byte is removed and the blanks trimmed, so the converted text is empty and `Pos`
    // stays 0.
    StartPaste(Term().paste, "   \x01  ");
    EXPECT_EQ(Term().paste.Pos, 0);
    StartPaste(Term().paste, "ab  \r\n");
    EXPECT_EQ(Term().paste.Buffer, "ab\r");
    EXPECT_EQ(Term().paste.Size, 3);
    EXPECT_EQ(Term().paste.Pos, 1);
    // A start while a paste runs is ignored; the first buffer stays.
    StartPaste(Term().paste, "other");
    EXPECT_EQ(Term().paste.Buffer, "ab\r");
    CancelPaste(Term().paste);
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_EQ(Term().paste.Size, 0);
    EXPECT_EQ(Term().paste.Buffer, "");
}

TEST_F(PasteTest, IdleTimerReturnsToSlowInterval)
{
    // With no paste running, a tick returns the idle interval whatever interval it was given, and
    // sends nothing.
    EXPECT_EQ(PasteTimerTick(Term().paste, Term().LastEscTime, PasteBusyInterval), PasteIdleInterval);
    EXPECT_EQ(PasteTimerTick(Term().paste, Term().LastEscTime, PasteIdleInterval), PasteIdleInterval);
    EXPECT_EQ(TakeTransmitted(), "");
}

TEST_F(PasteTest, FirstTickStartsTheClockInCarefulMode)
{
    // Both stamps are zeroed so the test can see that the first tick sets them.
    Term().LastEscTime = 0;
    Term().paste.StartTime = 0;
    const uint64_t before = NowMs();
    StartPaste(Term().paste, "abc");
    EXPECT_EQ(Tick(), "a");
    EXPECT_EQ(interval, PasteBusyInterval);
    EXPECT_GE(Term().paste.StartTime, before);
    // Equal stamps put the paste start into `LastEscTime`, so the first byte is always sent in
    // careful mode.
    EXPECT_EQ(Term().LastEscTime, Term().paste.StartTime);
    EXPECT_EQ(Term().paste.LastChar, 'a');
    EXPECT_EQ(Term().paste.Pos, 2);
}

struct ChunkCase {
    int baud;
    std::vector<size_t> chunks;
};

TEST_F(PasteTest, FastModeChunksByLineSpeed)
{
    // The line below is 301 bytes: 160 + 141 at the lower speeds, and 7 × 40 + 21 at the higher.
    const ChunkCase cases[] = {
        {74880, {160, 141}},
        {115200, {160, 141}},
        {120000, {160, 141}},
        {230400, {40, 40, 40, 40, 40, 40, 40, 21}},
        {250000, {40, 40, 40, 40, 40, 40, 40, 21}},
        {460800, {40, 40, 40, 40, 40, 40, 40, 21}},
        {921600, {40, 40, 40, 40, 40, 40, 40, 21}},
        {4000000, {40, 40, 40, 40, 40, 40, 40, 21}},
    };
    // `StartFast` sends the "y" in careful mode, so the whole 301-byte line goes in fast chunks.
    const std::string line = std::string(300, 'x') + "\r";
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.baud);
        CancelPaste(Term().paste);
        Link.PortBaud = c.baud;
        StartFast("y" + line);
        std::string sent;
        for (size_t n : c.chunks) {
            std::string chunk = Tick();
            EXPECT_EQ(chunk.size(), n);
            sent += chunk;
        }
        EXPECT_EQ(sent, line);
        // The CR sent is counted as one line waiting for its echo.
        EXPECT_EQ(Link.PasteLinesPending.load(), 1);
        Tick();
        // The tick after the last byte ends the paste.
        EXPECT_EQ(Term().paste.Pos, 0);
    }
}

TEST_F(PasteTest, FastModeChunkEndsAtControlByte)
{
    // A chunk ends after a TAB or a SUB, which stay in the chunk.
    StartFast("yab\tcd\x1a" "ef");
    EXPECT_EQ(Tick(), "ab\t");
    EXPECT_EQ(Tick(), "cd\x1a");
    EXPECT_EQ(Tick(), "ef");
    // No CR was sent, so no line is waiting for an echo.
    EXPECT_EQ(Link.PasteLinesPending.load(), 0);
}

TEST_F(PasteTest, FastModeSendsOneLinePerEcho)
{
    StartFast("yaaa\rbbb\rccc\r");
    EXPECT_EQ(Tick(), "aaa\r");
    EXPECT_EQ(Term().paste.LastChar, '\r');
    DeviceTalking();
    // With a line pending and the device talking, fast mode sends nothing.
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Tick(), "");
    Link.PasteLinesPending.fetch_sub(1); // the serial thread saw the echoed LF
    EXPECT_EQ(Tick(), "bbb\r");
    EXPECT_EQ(Tick(), "");
    DeviceQuiet(); // no echo, but silent for more than 180 ms
    EXPECT_EQ(Tick(), "ccc\r");
    // The interval stays busy on the tick that sends the last line.
    EXPECT_EQ(interval, PasteBusyInterval);
    EXPECT_EQ(Tick(), "");
    // The paste ends on this tick, yet it still returns the busy interval; only the next tick
    // returns idle.
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(interval, PasteIdleInterval);
}

TEST_F(PasteTest, CarefulModeWaitsAfterEachLine)
{
    StartPaste(Term().paste, "ab\rcd");
    EXPECT_EQ(Tick(), "a");
    EscapeJustNow();
    EXPECT_EQ(Tick(), "b");
    EXPECT_EQ(Tick(), "\r");
    // A CR makes careful mode skip the next two ticks.
    EXPECT_EQ(Term().paste.CrWait, 2);
    // Two ticks skipped even though the device is quiet.
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Term().paste.CrWait, 0);
    // Then the device must be quiet for 300 ms.
    DeviceTalking();
    EXPECT_EQ(Tick(), "");
    // 250 ms of quiet is short of the 300 ms needed.
    Link.LastRxTime = NowMs() - 250;
    EXPECT_EQ(Tick(), "");
    DeviceQuiet();
    EXPECT_EQ(Tick(), "c");
    DeviceTalking(); // only the byte after a CR waits for quiet
    EXPECT_EQ(Tick(), "d");
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Term().paste.Pos, 0);
}

TEST_F(PasteTest, FullRingDelaysButLosesNothing)
{
    StartFast("yone\rtwo\r");
    // Pulling `TxRead` back by 1000 leaves no room, so `TxEnqueue` gives up after its wait.
    FillRing(1000);
    const int32_t write = Link.TxWrite;
    interval = PasteTimerTick(Term().paste, Term().LastEscTime, interval);
    EXPECT_EQ(Link.TxWrite.load(), write);
    // The lost chunk is not counted as sent: `TxWrite` has not moved and `Pos` still points at
    // 'o', so the chunk is offered again.
    EXPECT_EQ(Term().paste.Pos, 2);
    Link.TxRead = Link.TxWrite.load(); // the device took the backlog
    // The CR of the lost chunk was counted; quiet clears it.
    EXPECT_EQ(Link.PasteLinesPending.load(), 1);
    DeviceQuiet();
    EXPECT_EQ(Tick(), "one\r");

    // Careful mode: the byte is offered again.
    EscapeJustNow();
    FillRing(1000);
    interval = PasteTimerTick(Term().paste, Term().LastEscTime, interval);
    // Only the four bytes of "one\r" were written since the saved position; the careful-mode byte
    // was lost. `Pos` 6 is the 't' that follows in "yone\rtwo\r".
    EXPECT_EQ(Link.TxWrite.load(), (write + 4) % TxRingSize);
    EXPECT_EQ(Term().paste.Pos, 6);
    Link.TxRead = Link.TxWrite.load();
    EXPECT_EQ(Tick(), "t");
}

TEST_F(PasteTest, WholeTextArrivesOnceInOrder)
{
    std::string text;
    for (int line = 0; line < 12; ++line)
        text += std::string(size_t(line * 37 % 190), char('a' + line)) + (line % 3 == 0 ? "\t" : "") + "  \r\n";
    text += "\x1b" "last\xE1";
    const std::string expected = ConvertPasteText(text);
    StartPaste(Term().paste, text);
    std::string sent;
    bool failedOnce = false;
    // The 2000-tick cap ends the loop if the paste stalls, and the checks below then fail.
    for (int tick = 0; tick < 2000 && Term().paste.Pos != 0; ++tick) {
        // Careful for the first ticks, fast after; the device echoes each line.
        if (tick == 20)
            NoEscapesForASecond();
        // One tick with a full ring comes just after fast mode begins at tick 20. Its chunk must
        // be sent again later, not lost.
        if (tick == 24 && !failedOnce) {
            FillRing(2000);
            interval = PasteTimerTick(Term().paste, Term().LastEscTime, interval);
            Link.TxRead = Link.TxWrite.load();
            failedOnce = true;
            continue;
        }
        sent += Tick();
        // Acting as the serial thread, one echo is taken per tick, so no line waits long.
        if (Link.PasteLinesPending.load() > 0)
            Link.PasteLinesPending.fetch_sub(1);
    }
    EXPECT_TRUE(failedOnce);
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_EQ(sent, expected);
}

TEST_F(PasteTest, LinkLossEndsThePaste)
{
    StartPaste(Term().paste, "abc");
    EXPECT_EQ(Tick(), "a");
    Link.LinkState = LinkNone;
    EXPECT_EQ(Tick(), "");
    // Loss of the link clears the whole paste, not just the timer.
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_EQ(Term().paste.Buffer, "");
    Link.LinkState = LinkOpen;
    // Reopening the link does not resume the cleared paste.
    EXPECT_EQ(Tick(), "");
}

TEST_F(PasteTest, CancelEndsThePaste)
{
    StartPaste(Term().paste, "abc");
    EXPECT_EQ(Tick(), "a");
    CancelPaste(Term().paste);
    EXPECT_EQ(Tick(), "");
    // After a cancel, the next tick reports idle.
    EXPECT_EQ(interval, PasteIdleInterval);
}

} // namespace
