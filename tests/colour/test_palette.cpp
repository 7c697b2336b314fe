// The palette, the palette file and the two colour menus.
#include "support/core.h"

#include "base/gccquirks.h"
#include "base/messages.h"
#include "colour/palette.h"
#include "screen/screen.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every message text sent to the sink since SetUp cleared it; tests count these to tell a silent
// load from one that reported an error.
std::vector<std::string> Shown;

// Installed as the message sink in SetUp; the kind is ignored and only the text is kept.
void CaptureMessage(MessageKind, const std::string& text)
{
    Shown.push_back(text);
}

// What the settings file might have left: distinct from DefaultPalette.
const uint32_t SettingsPalette[16] = {
    0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606, 0x070707, 0x080808,
    0x090909, 0x0A0A0A, 0x0B0B0B, 0x0C0C0C, 0x0D0D0D, 0x0E0E0E, 0x0F0F0F, 0x101010,
};

// The fixture starts from a fresh core with the palette preset to SettingsPalette. That way a load
// that keeps the palette can be told apart from one that puts in the defaults. Messages are
// captured until TearDown sets a null sink.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FreshCore();
        std::memcpy(colours.Palette, SettingsPalette, sizeof colours.Palette);
        Shown.clear();
        SetMessageSink(CaptureMessage);
    }
    void TearDown() override { SetMessageSink(nullptr); }

    TColours colours;

    // Every call overwrites the same file in the temporary directory and returns its path, so each
    // case replaces the previous content.
    std::string Write(const std::string& content)
    {
        const std::string path = dir.filePath("Kestrix64.pal").toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    void ExpectPalette(const uint32_t (&expected)[16])
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(colours.Palette[i], expected[i]) << "entry " << i;
    }

    // The fallback outcome: the default palette plus exactly one message, whose text must match
    // including the carriage returns and padding.
    void ExpectDefaultWithMessage()
    {
        ExpectPalette(DefaultPalette);
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0], "\r      Error reading .PAL file, using default VT palette      \r");
    }

    QTemporaryDir dir;
};

// At least six hex digits, so 255 gives "0x0000FF"; a wider value such as 0xFFFFFFFF prints all
// eight.
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

// The default palette as a file, one value per line with a comment after a
// blank, lines joined by `eol`; `first` replaces line 1 when given.
std::string DefaultFile(const std::string& eol, const std::string& first = {})
{
    // Line i reads the hex value, a blank, then "entry i", e.g. "0x0000FF entry 3" if that were
    // entry 3's value.
    std::string out;
    for (int i = 0; i < 16; ++i)
        out += (i == 0 && !first.empty() ? first : Hex(DefaultPalette[i]) + " entry " + std::to_string(i)) + eol;
    return out;
}

// The last dot of the file name starts the part replaced by ".pal"; dots in folder names are
// ignored. A name whose only dot leads it (".hidden") gets ".pal" appended instead.
TEST(PaletteFilePathTest, ReplacesOrAppendsTheFileNameExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/usr/bin/Kestrix64", "/usr/bin/Kestrix64.pal" },
        { "/opt/kestrix/Kestrix64.bin", "/opt/kestrix/Kestrix64.pal" },
        { "/home/me/v1.2/Kestrix64", "/home/me/v1.2/Kestrix64.pal" },
        { "/home/me/v1.2/Kestrix64.x.y", "/home/me/v1.2/Kestrix64.x.pal" },
        { "/opt/.hidden", "/opt/.hidden.pal" },
        { "Kestrix64", "Kestrix64.pal" },
    };
    for (const auto& [program, expected] : cases)
        EXPECT_EQ(PaletteFilePath(program), expected) << program;
}

TEST(ParsePaletteValueTest, AcceptsEveryNumberForm)
{
    // Hex takes the prefix $, 0x, 0X, x or X; & means octal (&377 is 255) and % means binary.
    // Leading tabs and one sign are allowed, and the whole int32 range is accepted, including
    // -0x80000000.
    const std::pair<const char*, int32_t> cases[] = {
        { "255", 255 }, { "$FF", 255 }, { "0xff", 255 }, { "0XFF", 255 }, { "xfF", 255 },
        { "XFF", 255 }, { "&377", 255 }, { "%11111111", 255 }, { "+255", 255 }, { "-255", -255 },
        { "\t\t255", 255 }, { "\t-$10", -16 }, { "0", 0 }, { "007", 7 }, { "2147483647", INT32_MAX },
        { "-2147483648", INT32_MIN }, { "0x7FFFFFFF", INT32_MAX }, { "-0x80000000", INT32_MIN },
    };
    for (const auto& [text, expected] : cases) {
        int32_t value = 12345;
        EXPECT_TRUE(ParsePaletteValue(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
}

TEST(ParsePaletteValueTest, RejectsAnythingElse)
{
    // Refused: empty text, a sign or prefix alone, spaces anywhere, a trailing tab, digits outside
    // the base (&8, %2), values outside int32, two signs, a sign after the prefix, decimals and
    // the 0b form.
    const char* cases[] = {
        "", "\t", "+", "-", "$", "0x", "&", "%", "12a", "255\t", " 255", "255 ", "&8", "%2",
        "0xG", "2147483648", "-2147483649", "0x80000000", "99999999999999999999", "--1", "+-1",
        "1.0", "\t+\t1", "0b101", "$-1",
    };
    for (const char* text : cases) {
        int32_t value = 12345;
        EXPECT_FALSE(ParsePaletteValue(text, value)) << '"' << text << '"';
        // A refused text must leave the output untouched.
        EXPECT_EQ(value, 12345) << text;
    }
}

TEST_F(PaletteTest, GoodFilesAreReadCompletely)
{
    std::string blankSeparated;
    // Each value is followed by one empty line.
    for (int i = 0; i < 16; ++i)
        blankSeparated += Hex(DefaultPalette[i]) + "\n\n";
    std::string lastWithoutEol = DefaultFile("\n");
    lastWithoutEol.pop_back();
    const std::pair<const char*, std::string> cases[] = {
        { "LF with comments", DefaultFile("\n") },
        { "CR LF", DefaultFile("\r\n") },
        { "CR", DefaultFile("\r") },
        { "one empty line before every value", "\n" + blankSeparated },
        { "last line without line end", lastWithoutEol },
        { "garbage after the sixteenth value", DefaultFile("\n") + "not a number\n\n\n \tjunk" },
        { "BS cut", DefaultFile("\n", "0x000000\bjunk\tmore") },
        { "settings file lines", DefaultFile("\n", "0x000000") },
    };
    for (const auto& [name, content] : cases) {
        // The palette is reset before each case so a load that changed nothing would fail the
        // check.
        std::memcpy(colours.Palette, SettingsPalette, sizeof colours.Palette);
        LoadPaletteAtStart(colours, Write(content));
        SCOPED_TRACE(name);
        ExpectPalette(DefaultPalette);
    }
    // No good file shows any message.
    EXPECT_TRUE(Shown.empty());
}

TEST_F(PaletteTest, FirstLineFormsGiveEntryZero)
{
    // Only the leading number counts; a comment after a blank is ignored, so "X00FF00 green" gives
    // green. -1 is stored unchecked, as 0xFFFFFFFF.
    const std::pair<const char*, uint32_t> cases[] = {
        { "255", 0x0000FF }, { "$FF", 0x0000FF }, { "0xff", 0x0000FF }, { "X00FF00 green", 0x00FF00 },
        { "&377", 0x0000FF }, { "%1010", 0x00000A }, { "\t+16", 0x000010 }, { "-1 unchecked", 0xFFFFFFFF },
    };
    for (const auto& [line, expected] : cases) {
        LoadPaletteAtStart(colours, Write(DefaultFile("\n", line)));
        EXPECT_EQ(colours.Palette[0], expected) << line;
        // Entry 15 still comes from the default file, showing that the lines after the first were
        // read.
        EXPECT_EQ(colours.Palette[15], 0xFFFFFFu) << line;
    }
    EXPECT_TRUE(Shown.empty());
}

TEST_F(PaletteTest, BadFilesFallBackToTheDefaultPaletteWithTheMessage)
{
    // The cases below fail where the good ones pass: a blank before the 0x800000 value, two empty
    // lines in a row, or a tab instead of a blank before a comment.
    std::string fifthBlank = DefaultFile("\n");
    KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
    fifthBlank.insert(fifthBlank.find("0x800000"), " ");
    KESTRIX_GCC_STRING_COPY_END
    std::string twoEmpty = DefaultFile("\n");
    twoEmpty.insert(twoEmpty.find("0x800000"), "\n\n");
    std::string tabComment = DefaultFile("\n");
    // Adding 8 lands just past the eight characters of "0x800000", so the tab follows the value
    // directly.
    tabComment.insert(tabComment.find("0x800000") + 8, "\tblue");
    std::string fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += Hex(DefaultPalette[i]) + "\n";
    const std::pair<const char*, std::string> cases[] = {
        { "value preceded by a blank", fifthBlank },
        { "two empty lines", twoEmpty },
        { "tab before a comment", tabComment },
        { "fewer than 16 values", fifteen },
        { "fifteen values then an empty line", fifteen + "\n" },
        { "garbage", "this is not a palette\n" },
        { "empty file", "" },
        { "out of 32-bit range", DefaultFile("\n", "4294967295") },
        { "binary data", std::string("\x00\x01\x02\xff", 4) + DefaultFile("\n") },
    };
    for (const auto& [name, content] : cases) {
        Shown.clear();
        std::memcpy(colours.Palette, SettingsPalette, sizeof colours.Palette);
        LoadPaletteAtStart(colours, Write(content));
        SCOPED_TRACE(name);
        ExpectDefaultWithMessage();
    }
}

TEST_F(PaletteTest, ADirectoryFails)
{
    LoadPaletteAtStart(colours, dir.path().toStdString());
    ExpectDefaultWithMessage();
}

TEST_F(PaletteTest, AFifoFailsWithoutWaitingForAWriter)
{
    const std::string path = dir.filePath("fifo.pal").toStdString();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    LoadPaletteAtStart(colours, path);
    ExpectDefaultWithMessage();
}

TEST_F(PaletteTest, AHugeFileIsReadOnlyAsFarAsTheCap)
{
    // Values first: what follows the sixteenth value is never needed.
    LoadPaletteAtStart(colours, Write(DefaultFile("\n") + std::string(2 * PaletteFileCap, 'z')));
    ExpectPalette(DefaultPalette);
    EXPECT_TRUE(Shown.empty());

    // Values behind the cap cannot be reached: the file is refused, not cut.
    const std::string longComment = "0x000000 " + std::string(PaletteFileCap, 'c');
    LoadPaletteAtStart(colours, Write(DefaultFile("\n", longComment)));
    ExpectDefaultWithMessage();
}

TEST_F(PaletteTest, MissingFileKeepsThePaletteAndShowsNothing)
{
    // A missing file is not an error: SettingsPalette stays and nothing is shown.
    LoadPaletteAtStart(colours, dir.filePath("none.pal").toStdString());
    ExpectPalette(SettingsPalette);
    EXPECT_TRUE(Shown.empty());
}

TEST_F(PaletteTest, SwapIsAppliedAfterWhicheverSourceFilledThePalette)
{
    colours.SwapBlackWhite = true;
    LoadPaletteAtStart(colours, dir.filePath("none.pal").toStdString());
    // The swap inverts only entries 0 and 15 against 0xFFFFFF, so 0x010101 becomes 0xFEFEFE and
    // entry 1 is unchanged.
    EXPECT_EQ(colours.Palette[0], 0xFFFFFFu - 0x010101u);
    EXPECT_EQ(colours.Palette[15], 0xFFFFFFu - 0x101010u);
    EXPECT_EQ(colours.Palette[1], 0x020202u);

    LoadPaletteAtStart(colours, Write(DefaultFile("\n", "0x123456")));
    EXPECT_EQ(colours.Palette[0], 0xFFFFFFu - 0x123456u);
    // The default file's entry 15 (0xFFFFFF) inverts to 0.
    EXPECT_EQ(colours.Palette[15], 0x000000u);

    LoadPaletteAtStart(colours, Write("broken"));
    // A broken file gives the defaults with one message, and the swap is applied to those defaults
    // as well.
    EXPECT_EQ(colours.Palette[0], 0xFFFFFFu);
    EXPECT_EQ(colours.Palette[15], 0x000000u);
    EXPECT_EQ(colours.Palette[7], 0xC0C0C0u);
    EXPECT_EQ(Shown.size(), 1u);
}

TEST(BlackWhiteHelpersTest, InvertingTwiceRestoresEvenOutOfRangeValues)
{
    uint32_t pal[16];
    std::memcpy(pal, DefaultPalette, sizeof pal);
    // This value is outside 24 bits; applying the inversion twice must still give it back exactly.
    pal[15] = 0xFFFFFFFF; // a palette file's -1
    InvertBlackWhite(pal);
    EXPECT_EQ(pal[0], 0xFFFFFFu);
    EXPECT_EQ(pal[1], DefaultPalette[1]);
    InvertBlackWhite(pal);
    EXPECT_EQ(pal[0], 0u);
    EXPECT_EQ(pal[15], 0xFFFFFFFFu);
}

TEST(BlackWhiteHelpersTest, LumaPicksTheCaptionColour)
{
    // Colours hold red in the low byte. Pure red gives luma 54, pure blue 18, red plus green 236.
    // The caption is black from luma 128 up and white below, and the top byte is ignored
    // (0xFF0000FF gives the same result as 0x0000FF).
    const struct {
        uint32_t colour;
        int32_t luma;
        uint32_t caption;
    } cases[] = {
        { 0x000000, 0, 0xFFFFFF }, { 0x0000FF, 54, 0xFFFFFF }, { 0x00FFFF, 236, 0x000000 },
        { 0x7F7F7F, 127, 0xFFFFFF }, { 0x808080, 128, 0x000000 }, { 0xFF0000, 18, 0xFFFFFF },
        { 0xFFFFFF, 255, 0x000000 }, { 0xFF0000FF, 54, 0xFFFFFF },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColourLuma(c.colour), c.luma) << std::hex << c.colour;
        EXPECT_EQ(CaptionColourFor(c.colour), c.caption) << std::hex << c.colour;
    }
}

// The start state of a terminal's colours is the built-in palette, white
// text on black, no swap, dimming enabled.
TEST(Colours, StartWithTheBuiltInPaletteAndDesignChoices)
{
    // A default-constructed TColours, with no palette file or settings applied.
    const TColours colours;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colours.Palette[i], DefaultPalette[i]) << "entry " << i;
    EXPECT_FALSE(colours.SwapBlackWhite);
    EXPECT_EQ(colours.FontColourChoice, 7);
    EXPECT_EQ(colours.DimChoice, 0);
    EXPECT_EQ(colours.DefaultForeground, 7);
    EXPECT_EQ(colours.DefaultBackground, 0);
}

TEST_F(PaletteTest, FontColourChoices)
{
    // Starting from the defaults makes entries 0 and 15 black and white, so a swap is visible in
    // them.
    std::memcpy(colours.Palette, DefaultPalette, sizeof colours.Palette);
    // Choices 1 to 7 set the foreground to that index with no swap. Choice 8 keeps foreground 7
    // and swaps entries 0 and 15. Choosing 8 again does not invert a second time, and leaving 8
    // for another choice undoes the swap.
    const struct {
        int32_t choice;
        int32_t foreground;
        uint32_t entry0;
        uint32_t entry15;
        bool swapped;
    } cases[] = {
        { 1, 1, 0x000000, 0xFFFFFF, false }, { 2, 2, 0x000000, 0xFFFFFF, false },
        { 3, 3, 0x000000, 0xFFFFFF, false }, { 4, 4, 0x000000, 0xFFFFFF, false },
        { 5, 5, 0x000000, 0xFFFFFF, false }, { 6, 6, 0x000000, 0xFFFFFF, false },
        { 7, 7, 0x000000, 0xFFFFFF, false }, { 8, 7, 0xFFFFFF, 0x000000, true },
        { 8, 7, 0xFFFFFF, 0x000000, true }, { 2, 2, 0x000000, 0xFFFFFF, false },
        { 8, 7, 0xFFFFFF, 0x000000, true }, { 4, 4, 0x000000, 0xFFFFFF, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        EXPECT_TRUE(ChooseFontColour(colours, c.choice));
        EXPECT_EQ(colours.FontColourChoice, c.choice);
        EXPECT_EQ(colours.DefaultForeground, c.foreground);
        EXPECT_EQ(colours.Palette[0], c.entry0);
        EXPECT_EQ(colours.Palette[15], c.entry15);
        EXPECT_EQ(colours.SwapBlackWhite, c.swapped);
        // Entry 7 is never touched by any choice.
        EXPECT_EQ(colours.Palette[7], 0xC0C0C0u);
    }
}

TEST_F(PaletteTest, OtherFontColourValuesDoNothing)
{
    // Selecting 8 first gives a swapped state to compare against after each refused value.
    ChooseFontColour(colours, 8);
    for (int32_t choice : { 0, 9, -1, INT32_MIN, INT32_MAX }) {
        EXPECT_FALSE(ChooseFontColour(colours, choice));
        EXPECT_EQ(colours.FontColourChoice, 8);
        EXPECT_TRUE(colours.SwapBlackWhite);
        // This fixture's palette starts as SettingsPalette, so the swapped entry 0 is 0xFFFFFF
        // minus 0x010101.
        EXPECT_EQ(colours.Palette[0], 0xFFFFFFu - SettingsPalette[0]);
        EXPECT_EQ(colours.DefaultForeground, 7);
    }
}

TEST_F(PaletteTest, DimmingChoices)
{
    // Out-of-range values leave the choice unchanged: 3 after 0 stays 0, and -1 after 2 stays 2.
    const std::pair<int32_t, int32_t> cases[] = { { 2, 2 }, { 1, 1 }, { 0, 0 }, { 3, 0 }, { 2, 2 }, { -1, 2 } };
    for (const auto& [choice, expected] : cases) {
        ChooseDimming(colours, choice);
        EXPECT_EQ(colours.DimChoice, expected) << choice;
    }
}

} // namespace
