// The status strip: captions, colours and visibility of the eight labels.
#include "support/core.h"

#include "base/clock.h"
#include "app/status.h"
#include "colour/colourvalue.h"
#include "input/keyboard.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "screen/screen.h"
#include "serial/log.h"
#include "serial/port.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <sys/ioctl.h>

// One label as the strip shows it, compared whole (beside StatusLabel, where
// the comparison of a whole strip looks for it).
static bool operator==(const StatusLabel& a, const StatusLabel& b)
{
    // All three fields must match, so a label with the right caption that is hidden or wrongly
    // coloured still fails the comparison of a whole strip.
    return a.caption == b.caption && a.colour == b.colour && a.visible == b.visible;
}

// gtest prints a failing label through this overload; std::dec puts the stream back after the hex
// colour so any later number in the message prints in decimal.
static void PrintTo(const StatusLabel& l, std::ostream* os)
{
    *os << testing::PrintToString(l.caption) << " colour 0x" << std::hex << l.colour << std::dec
        << (l.visible ? " shown" : " hidden");
}

namespace {

// Each test starts from FreshCore and ForgetPorts and then sets the clocks and cursor values the
// strip reads, so the expected captions are fixed strings.
class StatusTest : public ::testing::Test {
protected:
    // A fresh terminal with times and the cursor line of its own.
    void SetUp() override
    {
        FreshCore();
        ForgetPorts();
        // All times come from one reading of NowMs, so the ages are exact: received 1234 ms ago
        // shows as 01.2s and sent 61000 ms ago as 01:01 in the first strip case.
        const uint64_t now = NowMs();
        Term().LastEscTime = now - 5000;
        Link.LastRxTime = now - 1234;
        Link.LastTxTime = now - 61000;
        Link.SerialHeartbeat = now;
        Term().screen.LastChar = 0x41;
        Term().screen.CursorRow = 5;
        Term().screen.CursorCol = 12;
        Term().keyboard.LastKeyCode = 0x0D;
    }
};

TEST_F(StatusTest, CursorLabel)
{
    // The character and key print as two hex digits and row and column as at least two decimal
    // digits; key 0xFF prints as a backslash followed by n.
    EXPECT_EQ(CursorLabelText(0x41, 5, 12, 0x0D), "41 row=05 col=12 key=0D");
    EXPECT_EQ(CursorLabelText(0x41, 5, 12, 0xFF), "41 row=05 col=12 key=\\n");
    EXPECT_EQ(CursorLabelText(0xFF, 24, 81, 0x00), "FF row=24 col=81 key=00");
    EXPECT_EQ(CursorLabelText(0x0A, 1, 1, 0xAB), "0A row=01 col=01 key=AB");
    // Widths grow rather than cut: a column of 100 keeps three digits and INT32_MIN prints whole,
    // while a negative row keeps two digits after its sign.
    EXPECT_EQ(CursorLabelText(0x00, 0, 100, 0x05), "00 row=00 col=100 key=05");
    EXPECT_EQ(CursorLabelText(0x00, -3, INT32_MIN, 0x05), "00 row=-03 col=-2147483648 key=05");
}

TEST_F(StatusTest, AgeLabel)
{
    // Under a minute the age shows seconds with tenths cut, not rounded (59999 gives 59.9s); from
    // 60000 it shows minutes and seconds; from an hour on it is one fixed text, and a negative age
    // shows as zero.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00.0s"},        {99, "00.0s"},       {1234, "01.2s"},    {59999, "59.9s"},
        {60000, "01:00"},    {61000, "01:01"},    {3599999, "59:59"}, {3600000, " >1h "},
        {INT64_MAX, " >1h "}, {-5, "00.0s"},
    };
    for (auto [ms, text] : cases)
        EXPECT_EQ(AgeLabelText(ms), text) << ms;
    // The strip is formatted only when the shown age changes: two ages give
    // the same text exactly when their shown ages are equal.
    const int64_t ages[] = {-5, 0, 99, 100, 1234, 1299, 1300, 59999, 60000, 60999, 61000, 3599999, 3600000, 7200000};
    // AgeShown lowers an age to the value its text stands for: 1234 and 1299 both read 01.2s and
    // so must give equal AgeShown, while 1300 must not.
    for (int64_t a : ages) {
        EXPECT_EQ(AgeLabelText(AgeShown(a)), AgeLabelText(a)) << a;
        for (int64_t b : ages)
            EXPECT_EQ(AgeShown(a) == AgeShown(b), AgeLabelText(a) == AgeLabelText(b)) << a << " " << b;
    }
    // The tick that sleeps while nothing happens wakes for the next step:
    // the text changes after exactly that long, not before.
    for (int64_t a : ages) {
        // At 1234 the text next changes at 1300, so due is 66 and 1299 still reads 01.2s; at
        // 3599999 due is 1 and the next millisecond gives the hour text.
        const int64_t due = MsToNextAgeStep(a);
        if (a >= 3600000) {
            EXPECT_EQ(due, INT64_MAX) << a;
            continue;
        }
        ASSERT_GT(due, 0) << a;
        EXPECT_EQ(AgeLabelText(a + due - 1), AgeLabelText(a)) << a;
        EXPECT_NE(AgeLabelText(a + due), AgeLabelText(a)) << a;
    }
    // With the first flag false the label has no colour whatever the second; with it true, the
    // second flag picks yellow over lime.
    EXPECT_EQ(AgeLabelColour(false, true), clNone);
    EXPECT_EQ(AgeLabelColour(true, true), clYellow);
    EXPECT_EQ(AgeLabelColour(true, false), clLime);
}

TEST_F(StatusTest, FillLabel)
{
    // The colour steps up at 10, 40 and 70 percent, and the text is capped at 99%, so 150 shows as
    // 99%.
    const std::tuple<int, const char*, uint32_t> cases[] = {
        {0, "00%", clGray},  {7, "07%", clGray},    {9, "09%", clGray},  {10, "10%", clAqua},
        {39, "39%", clAqua}, {40, "40%", clYellow}, {69, "69%", clYellow}, {70, "70%", clRed},
        {99, "99%", clRed},  {150, "99%", clRed},
    };
    for (auto [percent, text, colour] : cases) {
        EXPECT_EQ(FillLabelText(percent), text) << percent;
        EXPECT_EQ(FillLabelColour(percent), colour) << percent;
    }
}

TEST_F(StatusTest, LinkLabelFlashesWhileHeld)
{
    for (int phase = 0; phase < 4; ++phase) {
        EXPECT_EQ(LinkLabelColour(false, phase), clLime);
        // With the first flag true the label is yellow on even blink phases and lime on odd ones;
        // with it false it stays lime.
        EXPECT_EQ(LinkLabelColour(true, phase), phase % 2 == 0 ? clYellow : clLime);
    }
}

TEST_F(StatusTest, PasteLabel)
{
    // A first argument of 0 gives six zeros without brackets; otherwise the bracketed number is
    // size minus position plus one, kept between 0 and 999999, so 1000003 of 2000000 leaves
    // 999998.
    EXPECT_EQ(PasteLabelText(0, 0), "000000");
    EXPECT_EQ(PasteLabelText(0, 500), "000000");
    EXPECT_EQ(PasteLabelText(1, 1000), "[001000]");
    EXPECT_EQ(PasteLabelText(1000, 1000), "[000001]");
    EXPECT_EQ(PasteLabelText(1001, 1000), "[000000]");
    EXPECT_EQ(PasteLabelText(1, 2000000), "[999999]");
    EXPECT_EQ(PasteLabelText(1000002, 2000000), "[999999]");
    EXPECT_EQ(PasteLabelText(1000003, 2000000), "[999998]");
    EXPECT_EQ(PasteLabelText(1, INT32_MAX), "[999999]");
    // The colour turns from aqua to lime between EscapeRecent(500) and EscapeRecent(501).
    EXPECT_EQ(PasteLabelColour(EscapeRecent(0)), clAqua);
    EXPECT_EQ(PasteLabelColour(EscapeRecent(500)), clAqua);
    EXPECT_EQ(PasteLabelColour(EscapeRecent(501)), clLime);
}

TEST_F(StatusTest, ModemLabel)
{
    // With no link and the flag true the label is a fixed placeholder whatever the bits; an open
    // link with the flag false shows dashes; otherwise each line name is upper case when its bit
    // is set and lower case when clear.
    EXPECT_EQ(ModemLabelText(LinkNone, true, TIOCM_DTR), "ABC DEF abc def");
    EXPECT_EQ(ModemLabelText(LinkOpen, false, 0), "--- --- --- ---");
    EXPECT_EQ(ModemLabelText(LinkOpen, true, 0), "dtr rts cts dsr");
    EXPECT_EQ(ModemLabelText(LinkOpen, true, TIOCM_DTR | TIOCM_CTS), "DTR rts CTS dsr");
    EXPECT_EQ(ModemLabelText(LinkOpen, true, TIOCM_RTS | TIOCM_DSR), "dtr RTS cts DSR");
    EXPECT_EQ(ModemLabelText(LinkOpen, true, TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR), "DTR RTS CTS DSR");

    EXPECT_EQ(ModemLabelNow(), "ABC DEF abc def");
    Link.LinkState = LinkOpen; // with no usable descriptor the query fails
    EXPECT_EQ(ModemLabelNow(), "--- --- --- ---");
}

struct VisibilityCase {
    TLinkState link;
    bool stalled, lamp, log, pasting;
    // One flag per slot, in strip order: cursor, received age, sent age, fill, link, logging,
    // paste, modem.
    std::array<bool, StatusSlots> shown;
};

TEST_F(StatusTest, Visibility)
{
    // The cursor slot always shows and the lamp flag shows all eight; an open link adds both ages,
    // fill, link and modem, a stall adds the two ages, logging adds its slot and a paste its own.
    const VisibilityCase cases[] = {
        {LinkNone, false, false, false, false, {1, 0, 0, 0, 0, 0, 0, 0}},
        {LinkNone, false, true, false, false, {1, 1, 1, 1, 1, 1, 1, 1}},
        {LinkOpen, false, false, false, false, {1, 1, 1, 1, 1, 0, 0, 1}},
        {LinkNone, true, false, false, false, {1, 1, 1, 0, 0, 0, 0, 0}},
        {LinkNone, false, false, true, false, {1, 0, 0, 0, 0, 1, 0, 0}},
        {LinkNone, false, false, false, true, {1, 0, 0, 0, 0, 0, 1, 0}},
        {LinkOpen, true, false, true, true, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const VisibilityCase& c : cases)
        EXPECT_EQ(StatusVisibility(c.link, c.stalled, c.lamp, c.log, c.pasting), c.shown)
            << c.link << c.stalled << c.lamp << c.log << c.pasting;
}

// The whole strip from the program's state: a paste running, and a serial
// thread stalled in a read while the display is held (both times then count
// from its last pass, and the label of the call it is stuck in turns yellow).
TEST_F(StatusTest, StripFromProgramState)
{
    struct Case {
        const char* name;
        std::function<void()> state;
        int fillPercent;
        bool stalled;
        int blinkPhase;
        std::array<StatusLabel, StatusSlots> strip;
    };
    const Case cases[] = {
        {"pasting after Alt+Enter",
         [] {
             Term().keyboard.LastKeyCode = 0xFF;
             Term().paste.Pos = 1;
             Term().paste.Size = 1000;
         },
         7, false, 0,
         {{{"41 row=05 col=12 key=\\n", clNone, true}, {"01.2s", clNone, false}, {"01:01", clNone, false},
           {"07%", clGray, false}, {"online", clLime, false}, {"logging", clYellow, false},
           {"[001000]", clLime, true}, {"ABC DEF abc def", clNone, false}}}},
        {"stalled in a read while held",
         [] {
             // The heartbeat 5000 ms back makes both ages read 05.0s in place of 01.2s and 01:01;
             // the hold on blink phase 2 turns the link label yellow, and an escape time of now
             // turns the paste label aqua.
             Link.SerialHeartbeat = NowMs() - 5000;
             Link.SerialInRead = true;
             Term().keyboard.DisplayHold = true;
             Term().LastEscTime = NowMs();
         },
         50, true, 2,
         {{{"41 row=05 col=12 key=0D", clNone, true}, {"05.0s", clYellow, true}, {"05.0s", clLime, true},
           {"50%", clYellow, false}, {"online", clYellow, false}, {"logging", clYellow, false},
           {"000000", clAqua, false}, {"ABC DEF abc def", clNone, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case so values the previous case's lambda changed do not carry
        // over.
        SetUp();
        c.state();
        EXPECT_EQ(StatusStripNow(Term(), c.fillPercent, c.stalled, c.blinkPhase), c.strip);
    }
}

} // namespace
