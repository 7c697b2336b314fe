// The receive dispatcher and the reply path: what the terminal answers on its
// own goes out only while the link is open and no paste runs, and a full
// reset forgets a sequence or command half received.
#include "support/core.h"

#include "app/receive.h"
#include "input/paste.h"
#include "options/display.h"
#include "screen/screen.h"
#include "serial/port.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Receive : public ::testing::Test {
protected:
    void SetUp() override { FreshCore(); }
    void TearDown() override { FreshCore(); }

    static void Feed(const std::string& bytes)
    {
        for (char c : bytes)
            DispatchReceivedByte(Term(), uint8_t(c));
    }
};

TEST_F(Receive, AnswersGoOutOnlyWhileConnectedAndNotPasting)
{
    struct Query {
        const char* bytes;
        const char* answer;
    };
    // The cursor is at 1,1 after the ENQ and the query itself, which move
    // nothing; the layer is 80 x 24 cells of the design font.
    const std::string size = std::to_string(Term().screen.PixelWidth()) + ", " + std::to_string(Term().screen.PixelHeight()) + "\r";
    const Query queries[] = {{"\x05", "\x06"}, {"\x1b[6n", "\x1b[1;1R"}, {"\x10?\r", size.c_str()}};
    struct Condition {
        TLinkState link;
        int32_t pastePos;
        bool answered;
    };
    const Condition conditions[] = {{LinkOpen, 0, true}, {LinkNone, 0, false}, {LinkOpen, 3, false}, {LinkNone, 3, false}};
    for (const Query& q : queries) {
        for (const Condition& c : conditions) {
            SCOPED_TRACE(testing::Message() << q.bytes << " link " << c.link << " paste " << c.pastePos);
            FreshCore();
            Link.LinkState = c.link;
            Term().paste.Pos = c.pastePos;
            Feed(q.bytes);
            EXPECT_EQ(TakeTransmitted(), c.answered ? q.answer : "");
            EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << "a query never shows";
        }
    }
}

TEST_F(Receive, FullResetForgetsASequenceOrCommandHalfReceived)
{
    struct Case {
        const char* before;
        const char* after;
        const char* shown;
    } cases[] = {
        {"\x1b[3", "1mX", "1mX"},
        {"\x10LINE 1 2", "HELLO", "HELLO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        FreshCore();
        Feed(c.before);
        ResetTerminal(Term(), false);
        Feed(c.after);
        EXPECT_EQ(ScreenRow(1).substr(0, 8), (std::string(c.shown) + "        ").substr(0, 8));
        EXPECT_EQ(Term().screen.Foreground, 7) << "no attribute was set";
    }
}

TEST_F(Receive, LightResetKeepsASequenceHalfReceived)
{
    Feed("\x1b[3");
    ResetTerminal(Term(), true);
    Feed("1mX");
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "X ");
    EXPECT_EQ(Term().screen.Foreground, 1);
}

} // namespace
