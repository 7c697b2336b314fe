#pragma once
// kestrix64-render: the bytes a device sends, through the receive path of
// Kestrix64, written out as the screen's picture, its text, the cursor and
// the terminal's answers.
#include <string>
#include <vector>

// Exit statuses.
constexpr int RenderDone = 0;
constexpr int RenderIoFailed = 1;
constexpr int RenderUsageError = 2;

// Where the command reads and writes: standard input (for "-"), standard
// output (--text, --cursor, --help) and standard error (the one line that
// says what failed).
struct TRenderStdio {
    int in = 0;
    int out = 1;
    int err = 2;
};

// The whole command: args without the program name. Starts a Qt application
// on the offscreen platform when there is none yet (nothing needs a
// display). Returns the exit status.
int RunRender(const std::vector<std::string>& args, const TRenderStdio& io);
