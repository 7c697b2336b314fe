// A paste while a program on a Linux console has set bracketed paste: the
// frame goes around the converted text and out with it, paced as any paste.
#include "support/core.h"

#include "base/clock.h"
#include "input/consolepaste.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "serial/port.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ConsolePasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshCore();
        Link.LinkState = LinkOpen;
        Link.PortBaud = 115200;
    }
    void TearDown() override
    {
        CancelPaste(Term().paste);
        Link.LinkState = LinkNone;
    }
    static void Receive(const std::string& bytes)
    {
        for (char c : bytes)
            FeedEscapeByte(Term(), uint8_t(c));
    }
};

TEST_F(ConsolePasteTest, FrameTable)
{
    const struct {
        bool mode;
        const char* received;
        const char* clipboard;
        const char* buffer; // empty: no paste
    } cases[] = {
        {true, "\x1b[?2004h", "echo one  \r\necho two\n", "\x1b[200~echo one\recho two\r\x1b[201~"},
        {true, "\x1b[?2004h\x1b[?2004l", "ls\n", "ls\r"},
        {true, "", "ls\n", "ls\r"},
        {false, "", "ls\n", "ls\r"},
        {true, "\x1b[?2004h", "   ", ""}, // nothing left after conversion: no paste, no frame
        {true, "\x1b[?2004h", "\x1b[201~x", "\x1b[200~[201~x\x1b[201~"}, // an ESC in the text cannot end the frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clipboard));
        SetUp();
        Term().console.enabled = c.mode;
        Receive(c.received);
        StartPasteFor(Term(), c.clipboard);
        EXPECT_EQ(Term().paste.Buffer, c.buffer);
        EXPECT_EQ(Term().paste.Size, int32_t(Term().paste.Buffer.size()));
        EXPECT_EQ(Term().paste.Pos, Term().paste.Buffer.empty() ? 0 : 1);
        CancelPaste(Term().paste);
    }
}

TEST_F(ConsolePasteTest, APasteRunningIsLeftAlone)
{
    Term().console.enabled = true;
    StartPasteFor(Term(), "first\n");
    Receive("\x1b[?2004h");
    StartPasteFor(Term(), "second\n");
    EXPECT_EQ(Term().paste.Buffer, "first\r");
}

TEST_F(ConsolePasteTest, TheFrameGoesOutWithTheText)
{
    Term().console.enabled = true;
    Receive("\x1b[?2004h");
    StartPasteFor(Term(), "a\nb\n");
    std::string sent;
    int interval = PasteIdleInterval;
    for (int tick = 0; tick < 500 && Term().paste.Pos != 0; ++tick) {
        Term().LastEscTime = NowMs() - 2000; // fast mode after the first byte
        Link.LastRxTime = NowMs() - 2000;  // the device quiet: the next line may go
        interval = PasteTimerTick(Term().paste, Term().LastEscTime, interval);
        sent += TakeTransmitted();
    }
    EXPECT_EQ(Term().paste.Pos, 0);
    EXPECT_EQ(sent, "\x1b[200~a\rb\r\x1b[201~");
}

} // namespace
