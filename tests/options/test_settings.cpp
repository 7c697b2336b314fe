// The settings file: its location, reading good and damaged files, writing
// it, and keeping the previous file when writing fails.
#include "support/core.h"

#include "base/messages.h"
#include "colour/palette.h"
#include "options/bell.h"
#include "options/settings.h"
#include "screen/screen.h"
#include "serial/port.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "serial/unprivileged.h"

namespace fs = std::filesystem;

namespace {
// Every message sent through the sink during a test, in order; tests check both the count and the
// exact text.
std::vector<std::string> Messages;

// The message kind is ignored; only the text is recorded.
void RecordMessage(MessageKind, const std::string& text)
{
    Messages.push_back(text);
}

// The example of a saved file: /dev/ttyUSB0 at 115200, the design font,
// WHITE, dimming enabled, volume 50 and the built-in palette.
std::vector<std::string> ExampleLines()
{
    // Twenty-four lines in a fixed order: the tag, port, speed, font family, font size, colour
    // choice, dimming and volume, then the sixteen palette entries at indices 8 to 23.
    return {"v4b",      "/dev/ttyUSB0", "115200",   "Monospace", "12",       "7",
            "0",        "50",           "0x000000", "0x000080",  "0x008000", "0x008080",
            "0x800000", "0x800080",     "0x808000", "0xC0C0C0",  "0x808080", "0x0000FF",
            "0x00FF00", "0x00FFFF",     "0xFF0000", "0xFF00FF",  "0xFFFF00", "0xFFFFFF"};
}

// A file that differs from the built-in values everywhere.
std::vector<std::string> CustomLines()
{
    // Palette entries 1 to 14 differ from the example only in their lowest digit, and entries 0
    // and 15 differ entirely, so one misread entry shows.
    return {"v4b",      "/dev/ttyACM3", "9600",     "DejaVu Sans Mono", "14",       "3",
            "2",        "65",           "0x102030", "0x000081",         "0x008001", "0x008081",
            "0x800001", "0x800081",     "0x808001", "0xC0C0C1",         "0x808081", "0x0000FE",
            "0x00FF01", "0x00FFFE",     "0xFF0001", "0xFF00FE",         "0xFFFF01", "0xABCDEF"};
}

// Every line, the last one included, ends in a newline, matching the file SaveSettings writes, so
// the texts compare byte for byte.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Reads the whole file unchanged; a missing file yields an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is written and closed by the end of the statement, so the file is
    // complete before the next line reads it.
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public ::testing::Test {
protected:
    // SetUp resets the per-test state and is also called inside tests between cases; the config
    // folder is only named here and is first created by WriteSettings or by a save.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = dir.filePath("config").toStdString();
        // Points XDG_CONFIG_HOME into the temporary folder, so SettingsPath and every save stay
        // inside it.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The settings of a first start.
        settings = TSettings{};
        marks = TSettingsMenuMarks{};
        Messages.clear();
        SetMessageSink(RecordMessage);
    }
    void TearDown() override
    {
        // Removing the sink stops later tests from recording into this test's Messages.
        SetMessageSink(nullptr);
        unsetenv("XDG_CONFIG_HOME");
    }
    void WriteSettings(const std::string& text)
    {
        // The config folder is created first, because only the temporary folder itself exists at
        // this point.
        fs::create_directories(config);
        WriteText(SettingsPath(), text);
    }
    // The palette array is copied into a vector so whole palettes compare with a single EXPECT_EQ.
    std::vector<uint32_t> PaletteNow() const { return {std::begin(settings.Colours.Palette), std::end(settings.Colours.Palette)}; }
    std::vector<uint32_t> DefaultColours() const { return {std::begin(DefaultPalette), std::end(DefaultPalette)}; }

    QTemporaryDir dir;
    std::string config;
    // What is loaded and saved, and what the last load asked of the menu.
    TSettings settings;
    TSettingsMenuMarks marks;
};
}

TEST_F(SettingsTest, PathFollowsXdgConfigHomeOrHome)
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // A trailing slash on XDG_CONFIG_HOME gives the same path, and an empty value is treated like
    // an unset one, falling back to HOME/.config.
    EXPECT_EQ(SettingsPath(), "/cfg/Kestrix64.cfg");
    setenv("XDG_CONFIG_HOME", "/cfg/", 1);
    EXPECT_EQ(SettingsPath(), "/cfg/Kestrix64.cfg");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(SettingsPath(), "/home/someone/.config/Kestrix64.cfg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsPath(), "/home/someone/.config/Kestrix64.cfg");
    // Restores the caller's HOME, since the process environment outlives this test.
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsTest, DesignStateSavesTheExampleFile)
{
    // Only the port and speed change from first-start values; every other field's default must
    // produce exactly the example file.
    settings.LastPortName = "/dev/ttyUSB0";
    settings.LastPortBaud = 115200;
    SaveSettings(settings);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(ReadText(SettingsPath()), Joined(ExampleLines()));
}

TEST_F(SettingsTest, GoodFileIsAppliedAndSavedBackUnchanged)
{
    const std::string text = Joined(CustomLines());
    WriteSettings(text);
    // The load also fills the menu marks with the colour-choice and dimming items it read.
    ASSERT_TRUE(LoadSettings(settings, &marks));
    EXPECT_EQ(settings.LastPortName, "/dev/ttyACM3");
    EXPECT_EQ(settings.LastPortBaud, 9600);
    EXPECT_EQ(settings.ScreenFont.family(), "DejaVu Sans Mono");
    EXPECT_EQ(FontSizeForSettings(settings.ScreenFont), 14);
    EXPECT_EQ(settings.Colours.FontColourChoice, 3);
    EXPECT_EQ(settings.Colours.DefaultForeground, 3);
    EXPECT_EQ(settings.Colours.DimChoice, 2);
    EXPECT_EQ(settings.BellVolume, 65);
    EXPECT_EQ(marks.FontColourItem, 3);
    EXPECT_EQ(marks.DimItem, 2);
    EXPECT_EQ(settings.Colours.Palette[0], 0x102030u);
    EXPECT_EQ(settings.Colours.Palette[15], 0xABCDEFu);

    // Deleting the file first makes the comparison check a fresh write, not the file left over
    // from WriteSettings.
    std::filesystem::remove(SettingsPath());
    SaveSettings(settings);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(ReadText(SettingsPath()), text);
}

TEST_F(SettingsTest, DamagedOrUnusualFiles)
{
    // edit changes the custom lines, complete is what LoadSettings is expected to return, and
    // check inspects the result.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        bool complete;
        std::function<void()> check;
    };
    const std::vector<uint32_t> defaults = DefaultColours();
    const Case cases[] = {
        {"tag with a trailing blank", [](auto& l) { l[0] = "v4b "; }, false,
         [&] {
             EXPECT_EQ(settings.LastPortName, "");
             EXPECT_EQ(settings.BellVolume, 50);
             EXPECT_EQ(settings.ScreenFont, DesignScreenFont());
         }},
        {"colour choice 9", [](auto& l) { l[5] = "9"; }, true,
         [&] {
             // Colour choice 9 is replaced with 7 and the swap stays off, yet the load still
             // counts as complete.
             EXPECT_EQ(settings.Colours.FontColourChoice, 7);
             EXPECT_EQ(settings.Colours.DefaultForeground, 7);
             EXPECT_FALSE(settings.Colours.SwapBlackWhite);
             EXPECT_EQ(marks.FontColourItem, 0); // the marks stay as designed
         }},
        {"dimming 5", [](auto& l) { l[6] = "5"; }, true,
         [&] {
             // Dimming 5 falls back to 0, and the dimming mark becomes -1.
             EXPECT_EQ(settings.Colours.DimChoice, 0);
             EXPECT_EQ(marks.DimItem, -1);
         }},
        {"volume -5", [](auto& l) { l[7] = "-5"; }, true, [&] { EXPECT_EQ(settings.BellVolume, 0); }},
        {"volume 300", [](auto& l) { l[7] = "300"; }, true, [&] { EXPECT_EQ(settings.BellVolume, 100); }},
        {"empty port line", [](auto& l) { l[1] = ""; }, true, [&] { EXPECT_EQ(settings.LastPortName, ""); }},
        {"port and font name trimmed, decimal palette",
         [](auto& l) {
             l[1] = " \t/dev/ttyS9 ";
             l[3] = "  Monospace\t";
             l[8] = " 255 ";
         },
         true,
         [&] {
             EXPECT_EQ(settings.LastPortName, "/dev/ttyS9");
             EXPECT_EQ(settings.ScreenFont.family(), "Monospace");
             // Leading and trailing blanks and tabs are trimmed, and a decimal palette value is
             // accepted: 255 becomes 0x0000FF.
             EXPECT_EQ(settings.Colours.Palette[0], 0x0000FFu);
         }},
        {"palette line that is no number", [](auto& l) { l[13] = "0x80008G"; }, false,
         [&] {
             EXPECT_EQ(settings.LastPortName, "/dev/ttyACM3");
             EXPECT_EQ(settings.ScreenFont.family(), "DejaVu Sans Mono");
             EXPECT_EQ(settings.Colours.FontColourChoice, 3);
             EXPECT_EQ(settings.Colours.DimChoice, 2);
             EXPECT_EQ(settings.BellVolume, 65);
             // A bad palette entry rejects the whole palette but keeps every field before it, and
             // the load reports incomplete.
             EXPECT_EQ(PaletteNow(), defaults); // no part of the file's palette is used
         }},
        {"missing last line", [](auto& l) { l.pop_back(); }, false,
         [&] {
             EXPECT_EQ(settings.BellVolume, 65);
             EXPECT_EQ(PaletteNow(), defaults);
         }},
        {"speed that is no number", [](auto& l) { l[2] = "fast"; }, false,
         [&] {
             // Reading stops at the bad speed: the port before it is kept, the speed becomes 0,
             // and the font after it stays at its default family.
             EXPECT_EQ(settings.LastPortName, "/dev/ttyACM3"); // read before the damage
             EXPECT_EQ(settings.LastPortBaud, 0);
             EXPECT_EQ(settings.ScreenFont.family(), "Monospace");
         }},
        {"speed beyond 32 bits", [](auto& l) { l[2] = "4294967296"; }, false,
         [&] { EXPECT_EQ(settings.LastPortBaud, 0); }},
        {"file of only the tag", [](auto& l) { l.resize(1); }, false,
         [&] { EXPECT_EQ(settings.LastPortName, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets settings, marks and messages before each case; the same config folder is then
        // overwritten.
        SetUp();
        std::vector<std::string> lines = CustomLines();
        c.edit(lines);
        WriteSettings(Joined(lines));
        EXPECT_EQ(LoadSettings(settings, &marks), c.complete);
        c.check();
    }
}

TEST_F(SettingsTest, MissingFileAndCrLfLines)
{
    // With no file the load reports false and leaves first-start values in place.
    EXPECT_FALSE(LoadSettings(settings, &marks));
    EXPECT_EQ(settings.LastPortName, "");

    std::string text;
    for (const std::string& line : CustomLines())
        text += line + "\r\n";
    // Removing the final newline leaves the last line ending in a carriage return alone, which
    // must still parse.
    text.pop_back(); // the last line ends in CR alone
    WriteSettings(text);
    EXPECT_TRUE(LoadSettings(settings, &marks));
    EXPECT_EQ(settings.Colours.Palette[15], 0xABCDEFu);
}

TEST_F(SettingsTest, SwapBlackWhiteSurvivesSaveAndLoad)
{
    settings.Colours.FontColourChoice = 8;
    settings.Colours.SwapBlackWhite = true;
    // The palette is held swapped: 0xFFFFFF - 0x102030 = 0xEFDFCF, and the save must write back
    // 0x102030; entry 4 is not one of the swapped pair.
    settings.Colours.Palette[0] = 0xFFFFFF - 0x102030;
    settings.Colours.Palette[15] = 0xFFFFFF - 0xABCDEF;
    settings.Colours.Palette[4] = 0x123456;
    const std::vector<uint32_t> swapped = PaletteNow();
    SaveSettings(settings);

    std::vector<std::string> lines;
    std::ifstream in(SettingsPath());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // 24 lines: the tag, 7 settings and 16 palette entries.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[5], "8");
    EXPECT_EQ(lines[8], "0x102030"); // the true colours, not the swapped ones
    EXPECT_EQ(lines[23], "0xABCDEF");

    // Start-up: the settings, then the palette loading without a palette
    // file, which applies the swap exactly once.
    SetUp();
    ASSERT_TRUE(LoadSettings(settings, &marks));
    EXPECT_TRUE(settings.Colours.SwapBlackWhite);
    EXPECT_EQ(settings.Colours.FontColourChoice, 8);
    // Colour choice 8 loads with foreground 7 and menu mark 8.
    EXPECT_EQ(settings.Colours.DefaultForeground, 7);
    EXPECT_EQ(marks.FontColourItem, 8);
    // The palette file named here does not exist, so the palette comes from the settings, and
    // after the swap it must equal the swapped values held before saving.
    LoadPaletteAtStart(settings.Colours, dir.filePath("no-such.pal").toStdString());
    EXPECT_EQ(PaletteNow(), swapped);
}

TEST_F(SettingsTest, FontComesBackWithTheSameCell)
{
    uint32_t designWidth = 0, designHeight = 0;
    // The design font's cell is the reference that a font loaded back must match.
    MeasureCell(DesignScreenFont(), designWidth, designHeight);
    EXPECT_EQ(FontSizeForSettings(DesignScreenFont()), 12);

    struct Case {
        int stored;
        int savedAgain;
    };
    // Stored sizes of 0 and -3 come back as 1, and 500 comes back as MaxSettingsFontPoints.
    for (Case c : {Case{12, 12}, Case{11, 11}, Case{0, 1}, Case{-3, 1}, Case{500, MaxSettingsFontPoints}}) {
        SCOPED_TRACE(c.stored);
        QFont font = DesignScreenFont();
        ApplySettingsFontSize(font, c.stored);
        EXPECT_EQ(FontSizeForSettings(font), c.savedAgain);
    }
    // Saves the first-start settings with the design font at size 12, then loads them over a
    // different font.
    SaveSettings(settings);
    SetUp();
    // A 30-point Sans font makes a load that left the font untouched measure a different cell.
    settings.ScreenFont = QFont(QStringLiteral("Sans"), 30);
    ASSERT_TRUE(LoadSettings(settings, &marks));
    uint32_t width = 0, height = 0;
    MeasureCell(settings.ScreenFont, width, height);
    EXPECT_EQ(width, designWidth);
    EXPECT_EQ(height, designHeight);
}

TEST_F(SettingsTest, DirectoryThatCannotBeCreatedIsReported)
{
    // A regular file where a parent folder should be stops any user, root too.
    const std::string blocker = dir.filePath("plainfile").toStdString();
    // XDG_CONFIG_HOME points below a regular file, so creating the folder fails with ENOTDIR.
    WriteText(blocker, "x");
    setenv("XDG_CONFIG_HOME", (blocker + "/sub").c_str(), 1);
    SaveSettings(settings);
    ASSERT_EQ(Messages.size(), 1u);
    // Each line of the message is padded with six spaces on both sides and separated by \r: the
    // title, the folder and the reason.
    EXPECT_EQ(Messages[0], "\r      Failed to create config directory:      \r      " + blocker + "/sub      \r      " +
                               std::strerror(ENOTDIR) + "      \r");
    // The failed save leaves the blocking file as it was.
    EXPECT_EQ(ReadText(blocker), "x");
}

TEST_F(SettingsTest, FolderThatTakesNoNewFileIsReported)
{
    // /proc exists, but nobody can create a file in it.
    setenv("XDG_CONFIG_HOME", "/proc", 1);
    SaveSettings(settings);
    ASSERT_EQ(Messages.size(), 1u);
    // rfind at position 0 only tests the prefix, because the reason text here is not fixed.
    EXPECT_EQ(Messages[0].rfind("\r      Failed to write to config file:      \r      /proc/Kestrix64.cfg      \r      ", 0), 0u);
    // The last seven characters are the six-space padding and the \r that end the reason line.
    EXPECT_EQ(Messages[0].substr(Messages[0].size() - 7), "      \r") << "a reason line closes the box";
}

TEST_F(SettingsTest, AReadOnlyFolderIsReportedWithItsReason)
{
    // Root writes anywhere: the save runs in a child as nobody, for whom the
    // folder is read-only.
    fs::create_directories(config);
    // 0755 lets the unprivileged child reach the config folder, and 0555 makes that folder
    // read-only for it.
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(::chmod(config.c_str(), 0555), 0);
    // The child runs the save and checks Messages itself, reporting through its return value,
    // which becomes the status compared with 0.
    const int status = InUnprivilegedChild([&] {
        SaveSettings(settings);
        const std::string expected = "\r      Failed to write to config file:      \r      " + SettingsPath() +
                                     "      \r      " + std::strerror(EACCES) + "      \r";
        return Messages.size() == 1 && Messages[0] == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    // After the refused save there is no settings file and no other file in the folder.
    EXPECT_FALSE(fs::exists(SettingsPath()));
    EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 0); // no leftovers
}

TEST_F(SettingsTest, WriteFailingHalfWayKeepsThePreviousFile)
{
    const std::string previous = Joined(CustomLines());
    WriteSettings(previous);

    // A file size limit makes the write stop part-way with EFBIG, whoever
    // runs the test; the signal the kernel would send is ignored meanwhile.
    rlimit saved{};
    // The old limit is saved so it can be restored, and the soft limit is then lowered to 100
    // bytes, less than one full settings file.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    // Writing past the limit raises SIGXFSZ, whose default action ends the process; ignoring it
    // lets the write fail with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveSettings(settings);
    // The limit and handler are restored before any assertion, so a failing ASSERT cannot leave
    // them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "\r      Failed to write to config file:      \r      " + SettingsPath() + "      \r      " +
                               std::strerror(EFBIG) + "      \r");
    // The previous file survives byte for byte, and the folder's single entry shows no partial
    // file was left.
    EXPECT_EQ(ReadText(SettingsPath()), previous);
    EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 1); // no leftovers
}

TEST_F(SettingsTest, SavingKeepsPermissionsAndSymbolicLink)
{
    const std::string elsewhere = dir.filePath("dotfiles.cfg").toStdString();
    WriteText(elsewhere, "old");
    // Mode 0600 on the target must survive the save.
    ASSERT_EQ(chmod(elsewhere.c_str(), 0600), 0);
    fs::create_directories(config);
    fs::create_symlink(elsewhere, SettingsPath());

    SaveSettings(settings);
    EXPECT_TRUE(Messages.empty());
    // The link is still a link, its target now holds the new contents starting with the tag, and
    // the target keeps owner read and write only.
    EXPECT_TRUE(fs::is_symlink(SettingsPath()));
    EXPECT_EQ(ReadText(elsewhere).substr(0, 4), "v4b\n");
    EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}
