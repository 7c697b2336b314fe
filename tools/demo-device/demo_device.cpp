// demo-device: a small pretend board with a serial console, for trying out
// Kestrix64 without hardware. It creates a pseudo-terminal, publishes a
// stable path to it (a symbolic link, default /tmp/kestrix-demo) and answers
// like a board's console: a banner, a prompt, echo, and a few commands.
//
//   demo-device [--version | --help] [link-path]
//
// Connect Kestrix64 to the printed path. Ending the program (Ctrl+C, SIGTERM,
// the QUIT command) or deleting the link looks to the terminal like an
// unplugged USB adapter: the link disappears and the far end hangs up.
//
// PASTE checksum: FNV-1a, 32 bits (offset basis 0x811C9DC5, prime 0x01000193),
// over the received lines joined with CR (no CR after the last line). A line
// ends at CR; LF bytes are ignored; the closing "." line is not counted.
#include "base/version.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
volatile sig_atomic_t QuitRequested = 0;

const char DLE = 16;
const std::string ESC = "\x1b";
const std::string CRLF = "\r\n";

uint64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint32_t Fnv1a(const std::string& s)
{
    uint32_t h = 0x811C9DC5u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x01000193u;
    }
    return h;
}

std::string Gfx(const std::string& command)
{
    return std::string(1, DLE) + command + "\r";
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

// Output waits in a queue, some of it until a due time, so that drawings can
// scroll at a visible pace and a stalled terminal never blocks the board.
struct Output {
    struct Timed {
        uint64_t due;
        std::string bytes;
    };
    std::string ready;
    std::vector<Timed> later;

    void Now(const std::string& bytes) { ready += bytes; }
    void After(uint64_t ms, const std::string& bytes) { later.push_back({NowMs() + ms, bytes}); }
    void Promote()
    {
        const uint64_t now = NowMs();
        size_t kept = 0;
        for (size_t i = 0; i < later.size(); ++i) {
            if (later[i].due <= now)
                ready += later[i].bytes;
            else
                later[kept++] = later[i];
        }
        later.resize(kept);
    }
    bool Busy() const { return !later.empty(); }
};

// What the terminal sends while mouse reporting is on: reports (SGR
// ESC [ < b ; x ; y M|m, or the byte form ESC [ M b x y) and keys, some of
// them escape sequences of their own (Up is ESC [ A, F1 ESC [ 1 1 ~, a wheel
// turn ESC [ A or ESC [ B). Bytes gather until a report or a key is whole.
struct MouseInput {
    enum Result { Partial, Report, Key, EscapeThenByte };
    // The Escape key sends ESC alone, while the terminal writes the bytes of
    // one key or report together: an unfinished sequence this old is a key.
    static constexpr uint64_t LoneEscapeMs = 100;
    // Longer than any report (ESC [ < 28;80;24M) or key sequence.
    static constexpr size_t MaxSequence = 32;

    std::string seq;
    uint64_t since = 0;

    void Clear() { seq.clear(); }
    bool Stale(uint64_t now) const { return !seq.empty() && now - since >= LoneEscapeMs; }

    Result Add(char c, uint64_t now)
    {
        if (seq.empty()) {
            if (c != 0x1b)
                return Key;
            seq = c;
            since = now;
            return Partial;
        }
        if (seq.size() == 1 && c != '[') {
            Clear();
            return EscapeThenByte;
        }
        seq += c;
        if (seq.size() < 3)
            return Partial;
        if (seq[2] == 'M') // the byte form: three bytes of any value follow
            return seq.size() == 6 ? Report : Partial;
        return ControlSequence(uint8_t(c));
    }

    // ESC [ parameters (0x30-0x3F) and intermediates (0x20-0x2F) up to a
    // final byte; anything else inside ends the sequence as a key too.
    Result ControlSequence(uint8_t c)
    {
        if (c >= 0x20 && c <= 0x3F && seq.size() < MaxSequence)
            return Partial;
        if (seq[2] == '<' && (c == 'M' || c == 'm'))
            return Report;
        Clear();
        return Key;
    }
};

enum class Mode { Command, Paste, Mouse, SizeWait };

struct Board {
    Output out;
    Mode mode = Mode::Command;
    std::string line;
    std::vector<std::string> pasted;
    MouseInput mouseInput;
    uint64_t sizeDeadline = 0;
    bool quit = false;

    void Prompt() { out.Now("demo> "); }

    void Banner()
    {
        out.Now(CRLF + ESC + "[1mKestrix demo board" + ESC + "[0m  v1.0  (pseudo-terminal)" + CRLF +
                "Type HELP for the commands." + CRLF + CRLF);
        Prompt();
    }

    void Help()
    {
        out.Now("Commands (any case):" + CRLF + "  HELP      this list" + CRLF +
                "  TEXT      a few screens of scrolling text" + CRLF +
                "  COLOURS   attributes and colours (ESC[3xm ESC[4xm ESC[1m ESC[2m ESC[7m ESC[0m)" + CRLF +
                "  GRAPHICS  drawings with DLE commands, then a scrolling plot" + CRLF +
                "  SIZE      asks the terminal for its graphics size (DLE ? CR)" + CRLF +
                "  MOUSE     shows mouse reports until a key is typed" + CRLF + "  BELL      rings the bell" +
                CRLF + "  PASTE     collects lines until a lone \".\"; prints their count and" + CRLF +
                "            FNV-1a 32-bit of the lines joined with CR (LF ignored)" + CRLF +
                "  QUIT      ends the board (the terminal sees an unplugged adapter)" + CRLF);
    }

    void Text()
    {
        static const char* words[] = {"serial", "board", "console", "kestrix", "terminal", "pixel", "cursor",
                                      "scroll", "uart", "baud", "line", "screen"};
        for (int i = 1; i <= 80; ++i) {
            std::string row = "Line " + std::to_string(i) + ":";
            for (int w = 0; w < 9; ++w)
                row += std::string(" ") + words[(i * 7 + w * 5) % 12];
            out.After(uint64_t(i) * 25, row + CRLF);
        }
        out.After(81 * 25, "End of text." + CRLF + "demo> ");
    }

    void Colours()
    {
        static const char* names[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
        out.Now("Foreground 30-37: normal, bold (1), dim (2), reverse (7)" + CRLF);
        for (int c = 0; c < 8; ++c) {
            char name[16];
            std::snprintf(name, sizeof name, "%-8s", names[c]);
            const std::string fg = ESC + "[3" + std::to_string(c) + "m";
            out.Now(fg + name + ESC + "[0m " + fg + ESC + "[1mbold" + ESC + "[0m " + fg + ESC + "[2mdim" + ESC +
                    "[0m " + fg + ESC + "[7mreverse" + ESC + "[0m" + CRLF);
        }
        out.Now("Background 40-47:" + CRLF);
        for (int c = 0; c < 8; ++c)
            out.Now(ESC + "[4" + std::to_string(c) + "m" + ESC + "[3" + std::to_string(7 - c) + "m " +
                    std::to_string(40 + c) + " " + ESC + "[0m");
        out.Now(CRLF + ESC + "[0mBack to normal (ESC[0m)." + CRLF);
    }

    void Graphics()
    {
        out.Now(Gfx("CLEAR 0 0 2000 2000"));
        out.Now(Gfx("INK 0 255 0 1") + Gfx("LINE 10 10 300 10") + Gfx("LINE 300 10 300 200") +
                Gfx("LINE 300 200 10 200") + Gfx("LINE 10 200 10 10"));
        out.Now(Gfx("INK 255 0 0 3") + Gfx("ARC 30 30 180 180 0 0") + Gfx("INK 255 255 0 2") +
                Gfx("ARC 60 60 150 150 90 270"));
        out.Now(Gfx("INK 0 128 255 1") + Gfx("MOVETO 200 180") + Gfx("DRAWTO 250 40") + Gfx("DRAWTO 290 180") +
                Gfx("DRAWTO 200 180") + Gfx("FILL 250 150"));
        out.Now(Gfx("INK 255 0 255 1"));
        for (int x = 0; x < 280; x += 4) {
            const int y = 110 + int(60.0 * std::sin(x / 20.0));
            out.Now(Gfx("PLOT " + std::to_string(20 + x) + " " + std::to_string(y)));
        }
        out.Now("Graphics drawn; scrolling plot follows." + CRLF);
        // The plot area is scrolled left by 4 pixels per step and a new
        // segment is drawn at its right edge.
        out.After(0, Gfx("INK 255 255 255 1") + Gfx("LINE 320 10 620 10") + Gfx("LINE 320 200 620 200"));
        int lastY = 105;
        for (int step = 0; step < 100; ++step) {
            const int y = 105 + int(80.0 * std::sin(step / 6.0) * std::cos(step / 17.0));
            out.After(uint64_t(step) * 40 + 40, Gfx("SCROLL 321 11 619 199 -4 0") + Gfx("INK 0 255 255 2") +
                                                    Gfx("LINE 614 " + std::to_string(lastY) + " 618 " +
                                                        std::to_string(y)));
            lastY = y;
        }
        out.After(100 * 40 + 80, "Plot done." + CRLF + "demo> ");
    }

    void StartMouse()
    {
        out.Now(ESC + "[?1000h" + ESC + "[?1006h" + "Mouse reporting on: click in the window, type a key to stop." +
                CRLF);
        mode = Mode::Mouse;
        mouseInput.Clear();
    }

    void StopMouse()
    {
        out.Now(ESC + "[?1000l" + ESC + "[?1006l" + "Mouse reporting off." + CRLF);
        mode = Mode::Command;
        Prompt();
    }

    void Command(const std::string& text)
    {
        const std::string cmd = Upper(text);
        if (cmd.empty()) {
        } else if (cmd == "HELP") {
            Help();
        } else if (cmd == "TEXT") {
            Text();
            return;
        } else if (cmd == "COLOURS" || cmd == "COLORS") {
            Colours();
        } else if (cmd == "GRAPHICS") {
            Graphics();
            return;
        } else if (cmd == "SIZE") {
            out.Now(Gfx("?"));
            mode = Mode::SizeWait;
            sizeDeadline = NowMs() + 2000;
            line.clear();
            return;
        } else if (cmd == "MOUSE") {
            StartMouse();
            return;
        } else if (cmd == "BELL") {
            out.Now("\aBell sent." + CRLF);
        } else if (cmd == "PASTE") {
            out.Now("Paste now; end with a line holding only \".\"" + CRLF);
            pasted.clear();
            mode = Mode::Paste;
            return;
        } else if (cmd == "QUIT") {
            out.Now("Bye." + CRLF);
            quit = true;
            return;
        } else {
            out.Now("Unknown command: " + text + " (type HELP)" + CRLF);
        }
        Prompt();
    }

    void PasteLine(const std::string& text)
    {
        if (text != ".") {
            pasted.push_back(text);
            return;
        }
        std::string joined;
        for (size_t i = 0; i < pasted.size(); ++i)
            joined += (i ? "\r" : "") + pasted[i];
        char result[96];
        std::snprintf(result, sizeof result, "Pasted %zu lines, %zu bytes, FNV-1a %08X", pasted.size(),
                      joined.size(), unsigned(Fnv1a(joined)));
        out.Now(result + CRLF);
        mode = Mode::Command;
        Prompt();
    }

    void MouseReport(const std::string& seq)
    {
        if (seq[2] == 'M') {
            char text[80];
            std::snprintf(text, sizeof text, "Mouse (byte form): button %d at column %d row %d",
                          (unsigned char)seq[3] - 32, (unsigned char)seq[4] - 32, (unsigned char)seq[5] - 32);
            out.Now(text + CRLF);
            return;
        }
        const char last = seq.back();
        out.Now("Mouse (SGR): " + seq.substr(3, seq.size() - 4) + (last == 'M' ? " press" : " release") + CRLF);
    }

    void MouseByte(char c)
    {
        switch (mouseInput.Add(c, NowMs())) {
        case MouseInput::Partial:
            return;
        case MouseInput::Report:
            MouseReport(mouseInput.seq);
            mouseInput.Clear();
            return;
        case MouseInput::Key:
            StopMouse();
            return;
        case MouseInput::EscapeThenByte:
            // The Escape key, then the next key: that one is typed as usual.
            StopMouse();
            Receive(c);
            return;
        }
    }

    void Receive(char c)
    {
        if (mode == Mode::Mouse) {
            MouseByte(c);
            return;
        }
        if (mode == Mode::SizeWait) {
            if (c == '\r') {
                out.Now("Graphics size: " + line + CRLF);
                line.clear();
                mode = Mode::Command;
                Prompt();
            } else if (c != '\n') {
                line += c;
            }
            return;
        }
        if (c == '\n')
            return;
        if (c == '\r') {
            out.Now(CRLF);
            const std::string text = line;
            line.clear();
            if (mode == Mode::Paste)
                PasteLine(text);
            else
                Command(text);
            return;
        }
        if (c == 0x08 || c == 0x7f) {
            if (!line.empty()) {
                line.pop_back();
                out.Now("\b \b");
            }
            return;
        }
        line += c;
        out.Now(std::string(1, c));
    }

    void Tick()
    {
        if (mode == Mode::Mouse && mouseInput.Stale(NowMs())) {
            mouseInput.Clear();
            StopMouse();
        }
        if (mode == Mode::SizeWait && NowMs() > sizeDeadline) {
            out.Now("No answer to the size query." + CRLF);
            line.clear();
            mode = Mode::Command;
            Prompt();
        }
    }
};

void OnSignal(int)
{
    QuitRequested = 1;
}

bool LinkStillOurs(const std::string& link, const std::string& target)
{
    char buf[4096];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 && std::string(buf, size_t(n)) == target;
}

void FlushOutput(int master, Output& out)
{
    if (out.ready.size() > (1u << 20))
        out.ready.erase(0, out.ready.size() - (1u << 20)); // nobody is reading
    while (!out.ready.empty()) {
        const ssize_t n = write(master, out.ready.data(), out.ready.size());
        if (n <= 0)
            return;
        out.ready.erase(0, size_t(n));
    }
}

// Bytes written to the master wait in the slave's input queue until the
// terminal reads them, and closing the master throws away what is still
// there. TIOCOUTQ on a pseudo-terminal master counts nothing, so the board
// asks its own slave descriptor: poll first, which also moves bytes still in
// transit inside the kernel into the input queue, then FIONREAD for the bytes
// a terminal asking for more than one at a time has not yet been woken for.
bool TerminalStillReading(int slave)
{
    pollfd fd{slave, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN))
        return true;
    int waiting = 0;
    return ioctl(slave, FIONREAD, &waiting) == 0 && waiting > 0;
}

// The terminal reads every few tens of milliseconds; one that does not read
// is not waited for long.
void DrainOutput(int master, int slave, Output& out)
{
    const uint64_t deadline = NowMs() + 1000;
    for (;;) {
        FlushOutput(master, out);
        if (out.ready.empty() && !TerminalStillReading(slave))
            return;
        if (NowMs() >= deadline)
            return;
        usleep(5000);
    }
}

const char* const DemoUsage =
    "Usage: kestrix64-demo-board [--version | --help] [LINK]\n"
    "A pretend board with a serial console on a pseudo-terminal, for trying\n"
    "Kestrix64 without hardware. LINK (default /tmp/kestrix-demo) becomes a\n"
    "symbolic link to the terminal device; connect Kestrix64 to it and type HELP.\n"
    "\n"
    "  --version   print the program's name and version\n"
    "  -h, --help  this text\n"
    "  --          what follows is the LINK, even if it starts with '-'\n"
    "\n"
    "QUIT, Ctrl+C or SIGTERM ends the board and removes the link.\n";

// The command line: at most one link path. Returns the exit status for
// --version, --help and a usage error (after printing), or -1 to run.
int ParseDemoArgs(int argc, char** argv, std::string& link)
{
    bool onlyPath = false;
    bool haveLink = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool option = !onlyPath && arg.size() > 1 && arg[0] == '-';
        if (option && arg == "--") {
            onlyPath = true;
        } else if (option && arg == "--version") {
            std::printf("%s\n", VersionLine("kestrix64-demo-board").c_str());
            return 0;
        } else if (option && (arg == "--help" || arg == "-h")) {
            std::fputs(DemoUsage, stdout);
            return 0;
        } else if (option) {
            std::fprintf(stderr, "kestrix64-demo-board: unknown option '%s' (see --help)\n", arg.c_str());
            return 2;
        } else if (haveLink) {
            std::fprintf(stderr, "kestrix64-demo-board: unexpected argument '%s': one LINK only (see --help)\n",
                         arg.c_str());
            return 2;
        } else {
            link = arg;
            haveLink = true;
        }
    }
    return -1;
}
}

int main(int argc, char** argv)
{
    std::string link = "/tmp/kestrix-demo";
    if (const int status = ParseDemoArgs(argc, argv, link); status >= 0)
        return std::fflush(stdout) == 0 ? status : 1;
    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Raw until the terminal sets its own mode; our slave descriptor stays
    // open so the board keeps running while no terminal is connected.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "%s exists and is not a symbolic link\n", link.c_str());
            return 1;
        }
        unlink(link.c_str());
    }
    if (symlink(slaveName, link.c_str()) != 0) {
        std::perror("symlink");
        return 1;
    }
    std::printf("%s\n", link.c_str());
    std::printf("demo board on %s (link %s); connect Kestrix64 to the link\n", slaveName, link.c_str());
    std::fflush(stdout);

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    // A terminal opening the device gets the banner once it has set its line
    // mode (it flushes the queues on opening).
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0)
        inotify_add_watch(watch, slaveName, IN_OPEN);

    Board board;
    board.Banner();
    uint64_t bannerDue = 0;
    while (!QuitRequested && !board.quit) {
        pollfd fds[2] = {{master, POLLIN, 0}, {watch, POLLIN, 0}};
        if (!board.out.ready.empty())
            fds[0].events |= POLLOUT;
        poll(fds, watch >= 0 ? 2 : 1, 20);
        if (watch >= 0 && (fds[1].revents & POLLIN)) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
            bannerDue = NowMs() + 300;
        }
        if (bannerDue && NowMs() >= bannerDue) {
            bannerDue = 0;
            board.mode = Mode::Command;
            board.line.clear();
            board.Banner();
        }
        char buf[512];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                board.Receive(buf[i]);
        board.Tick();
        board.out.Promote();
        FlushOutput(master, board.out);
        if (!LinkStillOurs(link, slaveName)) {
            std::printf("link %s removed: unplugging\n", link.c_str());
            break;
        }
    }
    // QUIT's last words must reach the screen before the line goes dead.
    if (board.quit)
        DrainOutput(master, slave, board.out);
    else
        FlushOutput(master, board.out);
    if (LinkStillOurs(link, slaveName))
        unlink(link.c_str());
    close(slave);
    close(master); // the terminal's side hangs up, like an unplugged adapter
    if (watch >= 0)
        close(watch);
    return 0;
}
