// kestrix64-render: its command line, what it writes, and every way it
// fails (exit status, the one line on standard error, and what it leaves on
// disk). The command runs in-process through RunRender with real files for
// its input, output and standard streams.
#include "base/version.h"
#include "colour/colourvalue.h"
#include "colour/palette.h"
#include "render/render.h"
#include "render/renderargs.h"
#include "screen/screen.h"
#include "support/filesize.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// ------------------------------------------------------------ command line

struct TArgCase {
    const char* name;
    std::vector<std::string> args;
    std::string error; // empty: accepted
    // Compared only when `error` is empty; refused cases leave it value-initialised with `{}`, and
    // its contents are never looked at.
    TRenderOptions expected;
};

// Every field other than the output path and the inputs keeps its TRenderOptions default, so a
// case built with Png expects every other option unset.
TRenderOptions Png(const std::string& png, std::vector<std::string> inputs = {})
{
    TRenderOptions o;
    o.png = png;
    o.inputs = std::move(inputs);
    return o;
}

// A `fontPoints` of 0 is what the table expects whenever no --font-size appears, as in the `--text
// -- -o --cursor` case.
TRenderOptions Text(int fontPoints = 0)
{
    TRenderOptions o;
    o.text = true;
    o.fontPoints = fontPoints;
    return o;
}

TRenderOptions TextOf(std::vector<std::string> inputs)
{
    TRenderOptions o = Text();
    o.inputs = std::move(inputs);
    return o;
}

// Matches the "every option at once" case field for field, with the two file arguments kept in
// command-line order.
TRenderOptions Everything()
{
    TRenderOptions o;
    o.png = "s.png";
    o.replies = "r.bin";
    o.palette = "p.pal";
    o.settings = "k.cfg";
    o.fontPoints = 20;
    o.text = true;
    o.cursor = true;
    o.inputs = {"a", "b"};
    return o;
}

TRenderOptions LinuxConsoleText()
{
    TRenderOptions o = Text();
    o.linuxConsole = true;
    return o;
}

// Only the flag is set: "-h" parses with nothing to write and no error, unlike a lone
// --linux-console, which is refused.
TRenderOptions Help()
{
    TRenderOptions o;
    o.help = true;
    return o;
}

TRenderOptions Version()
{
    TRenderOptions o;
    o.version = true;
    return o;
}

// Each field is checked separately, so a failure names the field that differs; a field added to
// TRenderOptions goes unchecked unless it is added here too.
void ExpectSameOptions(const TRenderOptions& got, const TRenderOptions& want)
{
    EXPECT_EQ(got.inputs, want.inputs);
    EXPECT_EQ(got.png, want.png);
    EXPECT_EQ(got.replies, want.replies);
    EXPECT_EQ(got.palette, want.palette);
    EXPECT_EQ(got.settings, want.settings);
    EXPECT_EQ(got.fontPoints, want.fontPoints);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.cursor, want.cursor);
    EXPECT_EQ(got.help, want.help);
    EXPECT_EQ(got.version, want.version);
    EXPECT_EQ(got.linuxConsole, want.linuxConsole);
}

TEST(RenderArgs, CommandLinesAreReadOrRefusedWithTheOptionNamed)
{
    // Every refused font size gets this text after "--font-size '<value as given>': ", e.g.
    // "--font-size '0': not a whole number…", with the value quoted exactly as typed, even when
    // empty.
    const std::string range = "not a whole number of points from 1 to 72";
    // Points worth noting: a value after -o may begin with a dash; "072" is read as 72, and 73 is
    // refused; 4294967312 is 2^32 + 16, so a parser that truncated to 32 bits would take it as 16,
    // while the case expects a refusal; an empty -o value is reported under the long name
    // '--output', but a missing one under '-o'.
    const TArgCase cases[] = {
        {"short output, value apart", {"-o", "s.png"}, "", Png("s.png")},
        {"short output, value joined", {"-os.png"}, "", Png("s.png")},
        {"long output with =", {"--output=s.png"}, "", Png("s.png")},
        {"long output, value apart", {"--output", "s.png", "x", "-", "y"}, "", Png("s.png", {"x", "-", "y"})},
        {"files before options", {"x", "-o", "s.png"}, "", Png("s.png", {"x"})},
        {"a value may begin with a dash", {"-o", "--text"}, "", Png("--text")},
        {"every option at once",
         {"-o", "s.png", "--replies", "r.bin", "--palette=p.pal", "--settings", "k.cfg", "--font-size", "20",
          "--text", "--cursor", "a", "b"},
         "",
         Everything()},
        {"the last output wins", {"-o", "a.png", "-o", "s.png"}, "", Png("s.png")},
        {"font size with leading zeros", {"--font-size=072", "--text"}, "", Text(72)},
        {"smallest font size", {"--font-size", "1", "--text"}, "", Text(1)},
        {"after -- everything is a file", {"--text", "--", "-o", "--cursor"}, "", TextOf({"-o", "--cursor"})},
        {"a lone dash is standard input", {"--text", "-"}, "", TextOf({"-"})},
        {"the Linux console mode", {"--linux-console", "--text"}, "", LinuxConsoleText()},
        {"the mode alone writes nothing", {"--linux-console"},
         "nothing to write: give -o PNG, --text, --cursor or --replies FILE", {}},
        {"the mode takes no value", {"--linux-console=1"}, "option '--linux-console' takes no value", {}},
        {"help needs nothing else", {"-h"}, "", Help()},
        {"long help", {"--help"}, "", Help()},
        {"version needs nothing else", {"--version"}, "", Version()},
        {"version has no short form", {"-v"}, "unknown option '-v'", {}},
        {"version takes no value", {"--version=1"}, "option '--version' takes no value", {}},
        {"empty settings name", {"--text", "--settings="}, "option '--settings' needs a file name", {}},
        {"settings without its value", {"--text", "--settings"}, "option '--settings' needs a value", {}},
        {"unknown long option", {"--colour", "red"}, "unknown option '--colour'", {}},
        {"unknown long option with value", {"--colour=red"}, "unknown option '--colour'", {}},
        {"unknown short option", {"-x"}, "unknown option '-x'", {}},
        {"short flag with a tail", {"-hx"}, "unknown option '-hx'", {}},
        {"output without its value", {"--text", "--output"}, "option '--output' needs a value", {}},
        {"short output without its value", {"--text", "-o"}, "option '-o' needs a value", {}},
        {"empty output name", {"-o", ""}, "option '--output' needs a file name", {}},
        {"empty replies name", {"--replies="}, "option '--replies' needs a file name", {}},
        {"empty palette name", {"--text", "--palette", ""}, "option '--palette' needs a file name", {}},
        {"flag given a value", {"--text=yes"}, "option '--text' takes no value", {}},
        {"font size with a unit", {"--font-size", "12px", "--text"}, "--font-size '12px': " + range, {}},
        {"font size zero", {"--font-size=0", "--text"}, "--font-size '0': " + range, {}},
        {"font size too large", {"--font-size=73", "--text"}, "--font-size '73': " + range, {}},
        {"font size in pixels of old", {"--font-size=96", "--text"}, "--font-size '96': " + range, {}},
        {"negative font size", {"--font-size", "-3", "--text"}, "--font-size '-3': " + range, {}},
        {"font size with a sign", {"--font-size", "+12", "--text"}, "--font-size '+12': " + range, {}},
        {"font size with a fraction", {"--font-size", "12.5", "--text"}, "--font-size '12.5': " + range, {}},
        {"font size beyond 32 bits", {"--font-size", "4294967312", "--text"}, "--font-size '4294967312': " + range,
         {}},
        {"empty font size", {"--font-size=", "--text"}, "--font-size '': " + range, {}},
        {"nothing to write",
         {"in.bin"},
         "nothing to write: give -o PNG, --text, --cursor or --replies FILE",
         {}},
        {"no arguments at all", {}, "nothing to write: give -o PNG, --text, --cursor or --replies FILE", {}},
    };
    for (const TArgCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument list starts with the first option or file; no program name comes before it.
        const TParsedArgs parsed = ParseRenderArgs(c.args);
        EXPECT_EQ(parsed.error, c.error);
        if (c.error.empty())
            ExpectSameOptions(parsed.options, c.expected);
    }
}

// ------------------------------------------------------------ the command

std::string ReadAll(const std::string& path)
{
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string, since the
    // stream fails and the iterator starts at its end.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so a caller can
    // open the file right after WriteAll returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted so that comparisons with expected name vectors do not depend on the order the
    // directory yields entries.
    std::sort(names.begin(), names.end());
    return names;
}

struct TResult {
    // -1 only until RunRender's result is stored.
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets a folder of its own; the command's standard streams are
// files in it (standard output may be redirected elsewhere).
class RenderCommand : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    // Runs the command with `input` on its standard input.
    TResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& stdoutPath = "")
    {
        // Standard input is a real file holding `input`; with the default empty input the command
        // sees end of file at once.
        WriteAll(Path(".stdin"), input);
        // A test can send standard output to a device such as /dev/full; `out` then stays empty,
        // since nothing is read back from that path.
        const std::string outPath = stdoutPath.empty() ? Path(".stdout") : stdoutPath;
        const int in = ::open(Path(".stdin").c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC empties the stream files on every call, so a second Run in one test never sees
        // the first run's output.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        TResult r;
        // RunRender runs in this process on these descriptors; they are closed here after it
        // returns, and the files are read back only after that.
        r.status = RunRender(args, TRenderStdio{in, out, err});
        for (int fd : {in, out, err})
            ::close(fd);
        r.out = stdoutPath.empty() ? ReadAll(Path(".stdout")) : std::string();
        r.err = ReadAll(Path(".stderr"));
        return r;
    }

    // What the test put in its folder, without the standard streams.
    std::vector<std::string> Files() const
    {
        // Drops the three stream files so tests see only what the command created or left, e.g.
        // just {"r.bin"} after the replies test.
        std::vector<std::string> names = Listing(dir_.path().toStdString());
        names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) {
                        return n == ".stdin" || n == ".stdout" || n == ".stderr";
                    }),
                    names.end());
        return names;
    }

    QTemporaryDir dir_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline splits on '\n' and a final newline adds no empty entry, so 24 screen rows and the
    // cursor line give 25 entries; a '\r' would stay in its line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(RenderCommand, TextAndCursorAreTheScreenAsTheCopyViewShowsIt)
{
    // A colour, a high byte (shown as '?'), a graphics command (not text),
    // trailing blanks, and a wrap pending after column 80.
    const std::string stream = "\x1b[31mred\x1b[0m \xB3 ok   \r\n\x10L 0 0 10 10\r\n" + std::string(80, 'w');
    // "ok" is followed by blanks that the output trims, and the 80 'w' characters fill row 2
    // exactly, leaving the cursor reported as "2 81": row 2, one column past the last.
    const TResult r = Run({"--text", "--cursor", "-"}, stream);
    EXPECT_EQ(r.status, RenderDone);
    EXPECT_EQ(r.err, "");
    // Rows come out one per line, empty ones included, followed by the cursor as "row column",
    // both counted from 1.
    std::vector<std::string> want(24, "");
    want[0] = "red ? ok";
    want[1] = std::string(80, 'w');
    want.push_back("2 81");
    EXPECT_EQ(Lines(r.out), want);
    // Lines cannot show whether the last line has its newline, so it is checked on the raw output.
    EXPECT_EQ(r.out.back(), '\n');
}

TEST_F(RenderCommand, LinuxConsoleModeConsumesWhatItDoesNotKnowAndShowsLineDrawing)
{
    // Bracketed paste on, a title string, the line-drawing set, an unknown
    // sequence, the device attributes query.
    const std::string stream = "\x1b[?2004h\x1b]0;board\x07$ \x1b(0lqk\x1b(B\x1b[0%m ok\x1b[c";
    const TResult r = Run({"--linux-console", "--text", "--cursor", "--replies", Path("r.bin"), "-"}, stream);
    EXPECT_EQ(r.status, RenderDone);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> want(24, "");
    // "$ ", three line-drawing letters and " ok" are 2 + 3 + 3 = 8 cells, so the cursor sits at
    // row 1, column 9; the title, paste mode and unknown sequence leave no text.
    want[0] = "$ \xda\xc4\xbf ok";
    want.push_back("1 9");
    EXPECT_EQ(Lines(r.out), want);
    // The device attributes query is answered in the replies file.
    EXPECT_EQ(ReadAll(Path("r.bin")), "\x1b[?62c");
    // Without the mode: as always, what is not understood is text.
    const TResult plain = Run({"--text", "-"}, stream);
    // Without the mode, the bytes of each sequence after ESC and BEL show up on the screen as
    // characters.
    EXPECT_EQ(Lines(plain.out)[0], "[?2004h]0;board$ (0lqk(B[0%m ok[c");
}

TEST_F(RenderCommand, CursorAloneAndStandardInputWithoutFiles)
{
    // With no file arguments, standard input is read; ESC[7;12H puts the cursor at row 7, column
    // 12, and 'x' moves it to column 13; only the cursor line is written.
    const TResult r = Run({"--cursor"}, "\x1b[7;12Hx");
    EXPECT_EQ(r.status, RenderDone);
    EXPECT_EQ(r.out, "7 13\n");
}

TEST_F(RenderCommand, FilesAreOneStreamInOrderAcrossBlocks)
{
    // An escape sequence split between two files, and a file longer than
    // several read blocks whose last line ends on the screen.
    WriteAll(Path("a.bin"), "first\x1b[");
    std::string big;
    // Builds at least 5 × 64 × 1024 = 327680 bytes of numbered lines, so the screen scrolls many
    // times.
    for (int i = 0; big.size() < 5 * 64 * 1024; ++i)
        big += "line " + std::to_string(i) + "\r\n";
    big += "last";
    WriteAll(Path("b.bin"), "2;5Hsecond\r\n" + big);
    const TResult r = Run({"--text", Path("a.bin"), Path("b.bin")});
    ASSERT_EQ(r.status, RenderDone) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[23], "last");
    const std::string before = "line " + std::to_string(std::count(big.begin(), big.end(), '\n') - 1);
    EXPECT_EQ(lines[22], before);

    // a.bin ends in the first half of ESC[2;5H and standard input supplies the rest, so "second"
    // starts at row 2, column 5, after four blanks.
    const TResult split = Run({"--text", Path("a.bin"), "-"}, "2;5Hsecond");
    EXPECT_EQ(Lines(split.out)[0], "first");
    EXPECT_EQ(Lines(split.out)[1], "    second");
}

TEST_F(RenderCommand, RepliesAreWhatTheTerminalSendsBackInOrder)
{
    // ENQ, the cursor position report and the size query, between text.
    const TResult r = Run({"--replies", Path("r.bin")}, "ab\x05\x1b[3;4H\x1b[6n\x10?\r\n\x05");
    ASSERT_EQ(r.status, RenderDone) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadAll(Path("r.bin")), "\x06\x1b[3;4R800, 528\r\x06");
    EXPECT_EQ(Files(), std::vector<std::string>{"r.bin"});
}

TEST_F(RenderCommand, NoAnswerIsLostHoweverManyComeAtOnce)
{
    // Far more than the transmit ring holds: each answer is taken out as it
    // is queued.
    const std::string enqs(100000, '\x05');
    WriteAll(Path("enq.bin"), enqs);
    const TResult r = Run({"--replies", Path("r.bin"), Path("enq.bin")});
    ASSERT_EQ(r.status, RenderDone) << r.err;
    // One answer byte for each of the 100000 ENQ bytes; a count that fell short would mean answers
    // were dropped.
    EXPECT_EQ(ReadAll(Path("r.bin")), std::string(enqs.size(), '\x06'));
}

TEST_F(RenderCommand, PictureHoldsTextGraphicsAndThePaletteColours)
{
    // Entry 0 (the blank background) red, entry 15 (bright white text) blue.
    std::string palette;
    for (int i = 0; i < 16; ++i)
        palette += i == 0 ? "0x0000FF\n" : i == 15 ? "$FF0000 white\n" : "0x808080\n";
    WriteAll(Path("p.pal"), palette);
    // ESC[24;1H puts '#' in the bottom-left cell; the two graphics commands set green ink and draw
    // a line across y = 300 from x 0 to 799.
    const std::string stream = "\x1b[24;1H#\x10INK 0 255 0 1\r\x10LINE 0 300 799 300\r";
    const TResult r = Run({"-o", Path("s.png"), "--palette", Path("p.pal"), "-"}, stream);
    ASSERT_EQ(r.status, RenderDone) << r.err;
    const QImage png(QString::fromStdString(Path("s.png")));
    ASSERT_EQ(png.size(), QSize(800, 528));
    EXPECT_EQ(QRgbToColour(png.pixel(400, 100)), 0x0000FFu); // blank screen in entry 0
    for (int x : {0, 399, 799})
        EXPECT_EQ(QRgbToColour(png.pixel(x, 300)), 0x00FF00u); // the line over it
    // "#" in entry 15 in the bottom-left cell: its (antialiased) strokes
    // are mostly blue, where the blank around them is red.
    int textPixels = 0;
    // The default picture is 800 × 528, which is 80 × 24 cells of 10 × 22 pixels, so the
    // bottom-left cell spans y 506 to 527 and x 0 to 9.
    for (int y = 506; y < 528; ++y)
        for (int x = 0; x < 10; ++x)
            textPixels += qBlue(png.pixel(x, y)) > 128 && qRed(png.pixel(x, y)) < 128;
    EXPECT_GT(textPixels, 10);
    struct stat st {};
    ASSERT_EQ(::stat(Path("s.png").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The picture gets the ordinary mode of a newly created file: 0666 less the process umask.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// The cell of the design font at a pixel size, as the window measures it.
QSize CellAt(int pixels)
{
    QFont font = DesignScreenFont();
    font.setPixelSize(pixels);
    uint32_t w = 0;
    uint32_t h = 0;
    MeasureCell(font, w, h);
    return QSize(int(w), int(h));
}

uint32_t CellWidthAt(int pixels)
{
    return uint32_t(CellAt(pixels).width());
}

TEST_F(RenderCommand, FontSizeSetsTheCellsOfThePicture)
{
    const uint32_t w = uint32_t(CellAt(24).width());
    const uint32_t h = uint32_t(CellAt(24).height());
    // The default cell is 10 pixels wide, so a different width at 24 pixels proves the size below
    // comes from the option.
    ASSERT_NE(w, 10u);
    // 18 points at the settings file's 96 dpi are 24 pixels.
    const TResult r = Run({"--font-size", "18", "-o", Path("s.png"), "--replies", Path("r.bin")}, "\x10?\r");
    ASSERT_EQ(r.status, RenderDone) << r.err;
    EXPECT_EQ(QImage(QString::fromStdString(Path("s.png"))).size(), QSize(int(80 * w), int(24 * h)));
    EXPECT_EQ(ReadAll(Path("r.bin")), std::to_string(80 * w) + ", " + std::to_string(24 * h) + "\r");
}

// A settings file as the window writes it: no port, the "Monospace" font at
// `points`, the font colour and dimming choices, volume 50, `palette`.
std::string SettingsFile(int points, int fontColour, int dimming, const uint32_t (&palette)[16])
{
    // Eight lines (version, an empty port line, 0, font name, points, font colour, dimming,
    // volume) plus 16 palette lines make the 24 that the failure message asks for.
    std::string text = "v4b\n\n0\nMonospace\n" + std::to_string(points) + "\n" + std::to_string(fontColour) + "\n" +
                       std::to_string(dimming) + "\n50\n";
    for (uint32_t colour : palette) {
        char line[16];
        // "0x", six hex digits, '\n' and the terminating NUL take 10 of the 16 bytes for a 24-bit
        // colour.
        std::snprintf(line, sizeof line, "0x%06X\n", colour);
        text += line;
    }
    return text;
}

// Whether the bottom-left cell is filled with `ink` and the top-right pixel
// (a blank cell) is `blank`.
bool CellFilledWith(const QImage& png, QSize cell, uint32_t ink, uint32_t blank)
{
    // Every pixel of a cell-sized block at the bottom-left must equal `ink` exactly; the first
    // mismatch returns false.
    for (int y = png.height() - cell.height(); y < png.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (QRgbToColour(png.pixel(x, y)) != ink)
                return false;
    return QRgbToColour(png.pixel(png.width() - 1, 0)) == blank;
}

TEST_F(RenderCommand, SettingsFileGivesTheWindowsFontColoursAndOptionsUnlessOverridden)
{
    const uint32_t custom[16] = {0x102030, 0x000060, 0x006000, 0x006060, 0x600000, 0x600060, 0x606000, 0xA0A0A0,
                                 0x404040, 0x4040FF, 0x40FF40, 0x40FFFF, 0xFF4040, 0xFF40FF, 0xFFFF40, 0xF0F0E0};
    WriteAll(Path("blue.cfg"), SettingsFile(16, 4, 0, custom));   // 16 points, "Blue"
    WriteAll(Path("swap.cfg"), SettingsFile(12, 8, 0, custom));   // 12 points, "swap B/W"
    WriteAll(Path("dim.cfg"), SettingsFile(12, 7, 1, custom));    // "WHITE", "bright #1"
    std::string palette;
    // Written as decimal numbers, one per line, which the palette reader accepts too.
    for (uint32_t colour : DefaultPalette)
        palette += std::to_string(colour) + "\n";
    WriteAll(Path("default.pal"), palette);
    struct TCase {
        const char* name;
        std::vector<std::string> args;
        // 16 × 96 / 72 = 21.33, which gives 21 pixels; 12 points give 16.
        QSize cell;      // 16 points are 21 pixels, 12 points the 16-pixel design font
        uint32_t ink;    // a blank written dim and reversed: the dim text colour fills its cell
        uint32_t blank;  // the blank screen: entry 0
    } cases[] = {
        {"font size, palette, font colour", {"--settings", Path("blue.cfg")}, CellAt(21), 0x600000, 0x102030},
        {"--font-size overrides", {"--settings", Path("blue.cfg"), "--font-size", "12"}, CellAt(16), 0x600000,
         0x102030},
        {"black and white swapped", {"--settings", Path("swap.cfg")}, CellAt(16), 0xA0A0A0, 0xFFFFFF - 0x102030},
        {"a palette file overrides, still swapped", {"--settings", Path("swap.cfg"), "--palette", Path("default.pal")},
         CellAt(16), 0xC0C0C0, 0xFFFFFF},
        {"dim text drawn bright", {"--settings", Path("dim.cfg")}, CellAt(16), 0xF0F0E0, 0x102030},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", Path("s.png"), "-"});
        // ESC[0;2;7m resets, then sets dim and reverse, so the blank at the bottom-left is filled
        // with the dim text colour.
        const TResult r = Run(args, "\x1b[24;1H\x1b[0;2;7m ");
        ASSERT_EQ(r.status, RenderDone) << r.err;
        const QImage png(QString::fromStdString(Path("s.png")));
        EXPECT_EQ(png.size(), QSize(80 * c.cell.width(), 24 * c.cell.height()));
        EXPECT_TRUE(CellFilledWith(png, c.cell, c.ink, c.blank));
    }
}

TEST_F(RenderCommand, VersionIsOneLineWithTheProgramsName)
{
    const TResult r = Run({"--version"});
    EXPECT_EQ(r.status, RenderDone);
    EXPECT_EQ(r.out, "kestrix64-render " + std::string(KestrixVersion) + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(RenderCommand, AnExistingPictureIsReplacedAndALinkToItIsFollowed)
{
    WriteAll(Path("old.png"), "old");
    fs::create_symlink(Path("old.png"), Path("link.png"));
    const TResult r = Run({"-o", Path("link.png")}, "x");
    ASSERT_EQ(r.status, RenderDone) << r.err;
    // The link must survive as a link, with its target now holding the new 800 × 528 picture and
    // no other file created.
    EXPECT_TRUE(fs::is_symlink(Path("link.png")));
    EXPECT_EQ(QImage(QString::fromStdString(Path("old.png"))).size(), QSize(800, 528));
    EXPECT_EQ(Files(), (std::vector<std::string>{"link.png", "old.png"}));
}

TEST_F(RenderCommand, HelpGoesToStandardOutput)
{
    const TResult r = Run({"--help", "--colour"});
    // An unknown option after --help is still an unknown option.
    EXPECT_EQ(r.status, RenderUsageError);
    // -h alone prints the usage text to standard output and nothing to standard error.
    const TResult help = Run({"-h"});
    EXPECT_EQ(help.status, RenderDone);
    EXPECT_EQ(help.out, RenderUsage());
    EXPECT_EQ(help.err, "");
}

// ------------------------------------------------------------ failures

struct TFailureCase {
    const char* name;
    std::vector<std::string> args; // "@" in front of an argument: a path in the test's folder
    int status;
    std::string message; // the line on standard error, without the program name; "@" as above
};

TEST_F(RenderCommand, FailuresNameTheFileOrOptionAndTheReasonAndLeaveOutputsAlone)
{
    WriteAll(Path("in.bin"), "hello");
    WriteAll(Path("old.png"), "previous picture");
    WriteAll(Path("bad.pal"), "0x000000\nnot a colour\n");
    // v3.cfg has another version line and short.cfg only 9 of the 24 lines; both get the same
    // message.
    WriteAll(Path("v3.cfg"), "v3\n\n0\nMonospace\n12\n7\n0\n50\n");
    WriteAll(Path("short.cfg"), "v4b\n\n0\nMonospace\n12\n7\n0\n50\n0x000000\n");
    const std::string notSettings = "not a complete Kestrix64 settings file (24 lines, the first \"v4b\")";
    fs::create_directory(Path("folder"));
    // Each case names a file on the command line before it fails, so old.png must survive a
    // failure anywhere in the run; "/proc/self/mem" opens but fails on read, /dev/null is refused
    // for replies as not a regular file, and 3 points × 96 / 72 = 4 pixels, a cell narrower than
    // 8.
    const TFailureCase cases[] = {
        {"missing input", {"-o", "@old.png", "@in.bin", "@missing.bin"}, RenderIoFailed,
         "cannot read '@missing.bin': No such file or directory"},
        {"input is a folder", {"-o", "@old.png", "@folder"}, RenderIoFailed, "cannot read '@folder': Is a directory"},
        {"input that fails to read", {"-o", "@old.png", "/proc/self/mem"}, RenderIoFailed,
         "cannot read '/proc/self/mem': Input/output error"},
        {"output folder missing", {"-o", "@nowhere/s.png", "@in.bin"}, RenderIoFailed,
         "cannot write '@nowhere/s.png': No such file or directory"},
        {"output folder takes no file", {"-o", "/sys/s.png", "@in.bin"}, RenderIoFailed,
         "cannot write '/sys/s.png': Permission denied"},
        {"output is a folder", {"-o", "@folder", "@in.bin"}, RenderIoFailed, "cannot write '@folder': Is a directory"},
        {"replies to a device", {"--replies", "/dev/null", "@in.bin"}, RenderIoFailed,
         "cannot write '/dev/null': not a regular file"},
        {"missing replies folder", {"-o", "@old.png", "--replies", "@nowhere/r.bin", "@in.bin"}, RenderIoFailed,
         "cannot write '@nowhere/r.bin': No such file or directory"},
        {"missing palette", {"-o", "@old.png", "--palette", "@none.pal", "@in.bin"}, RenderIoFailed,
         "cannot use palette file '@none.pal': No such file or directory"},
        {"palette that is a folder", {"--text", "--palette", "@folder", "@in.bin"}, RenderIoFailed,
         "cannot use palette file '@folder': Is a directory"},
        {"damaged palette", {"-o", "@old.png", "--palette", "@bad.pal", "@in.bin"}, RenderIoFailed,
         "cannot use palette file '@bad.pal': not a palette file (16 colour values, one a line)"},
        {"unknown option", {"-o", "@old.png", "--colour", "@in.bin"}, RenderUsageError,
         "unknown option '--colour' (see --help)"},
        {"malformed number", {"-o", "@old.png", "--font-size", "1O", "@in.bin"}, RenderUsageError,
         "--font-size '1O': not a whole number of points from 1 to 72 (see --help)"},
        {"font too small for the screen", {"-o", "@old.png", "--font-size", "3", "@in.bin"}, RenderUsageError,
         "--font-size 3: its cells are " + std::to_string(CellWidthAt(4)) +
             " pixels wide, the screen needs at least 8"},
        {"missing settings", {"-o", "@old.png", "--settings", "@none.cfg", "@in.bin"}, RenderIoFailed,
         "cannot use settings file '@none.cfg': No such file or directory"},
        {"settings that are a folder", {"--text", "--settings", "@folder", "@in.bin"}, RenderIoFailed,
         "cannot use settings file '@folder': Is a directory"},
        {"settings of another version", {"-o", "@old.png", "--settings", "@v3.cfg", "@in.bin"}, RenderIoFailed,
         "cannot use settings file '@v3.cfg': " + notSettings},
        {"settings cut short", {"-o", "@old.png", "--settings", "@short.cfg", "@in.bin"}, RenderIoFailed,
         "cannot use settings file '@short.cfg': " + notSettings},
    };
    const std::string folder = dir_.path().toStdString() + "/";
    // Every '@' becomes the test folder with a trailing '/', e.g. "@in.bin" becomes
    // "<folder>/in.bin".
    auto expand = [&](std::string s) {
        for (size_t at; (at = s.find('@')) != std::string::npos;)
            s.replace(at, 1, folder);
        return s;
    };
    // One listing for all cases: any file a failing case leaves behind makes that case and every
    // later one fail.
    const std::vector<std::string> before = Files();
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(expand(a));
        const TResult r = Run(args);
        EXPECT_EQ(r.status, c.status);
        // Exactly one line on standard error, starting with the program name.
        EXPECT_EQ(r.err, "kestrix64-render: " + expand(c.message) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Files(), before); // nothing new, no temporary file left
        EXPECT_EQ(ReadAll(Path("old.png")), "previous picture");
    }
}

TEST_F(RenderCommand, AFullDiskLeavesThePreviousFilesAsTheyWere)
{
    WriteAll(Path("old.png"), "previous picture");
    WriteAll(Path("old.bin"), "previous replies");
    // 20000 ENQs give 20000 reply bytes, well over the 512-byte limit, and the picture is over it
    // too.
    WriteAll(Path("enq.bin"), std::string(20000, '\x05'));
    const std::vector<std::string> before = Files();
    struct TCase {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-o", Path("old.png"), Path("enq.bin")}, "cannot write '" + Path("old.png") + "': File too large"},
        {{"--replies", Path("old.bin"), Path("enq.bin")}, "cannot write '" + Path("old.bin") + "': File too large"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        TResult r;
        {
            // The limit lives only inside these braces, so the checks that follow read the files
            // without it.
            const FileSizeLimit limit(512);
            r = Run(c.args);
        }
        EXPECT_EQ(r.status, RenderIoFailed);
        EXPECT_EQ(r.err, "kestrix64-render: " + c.message + "\n");
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ReadAll(Path("old.png")), "previous picture");
        EXPECT_EQ(ReadAll(Path("old.bin")), "previous replies");
    }
}

TEST_F(RenderCommand, StandardOutputThatTakesNothingIsReported)
{
    // Writes to /dev/full fail with "No space left on device", which must be reported as a failure
    // to write standard output.
    const TResult r = Run({"--text"}, "x", "/dev/full");
    EXPECT_EQ(r.status, RenderIoFailed);
    EXPECT_EQ(r.err, "kestrix64-render: cannot write standard output: No space left on device\n");
}
}
