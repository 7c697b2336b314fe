#include "options/settings.h"

#include "base/files.h"
#include "base/messages.h"
#include "base/reason.h"
#include "base/replacefile.h"
#include "colour/palette.h"
#include "options/bell.h"
#include "screen/screen.h"
#include "serial/port.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const SettingsTag = "v4b";
const char* const SettingsFileName = "Kestrix64.cfg";
// No line of a sound settings file comes near this; a longer one is damage.
constexpr size_t MaxLineLength = 65536;
// The unit of the stored font size: points at this dpi.
constexpr double SettingsDpi = 96.0;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string Trimmed(const std::string& s)
{
    size_t first = 0;
    size_t last = s.size();
    while (first < last && IsBlank(s[first]))
        first++;
    while (last > first && IsBlank(s[last - 1]))
        last--;
    return s.substr(first, last - first);
}

// Digits of the given base; false on anything else, no digits, or a value
// above limit.
bool ParseDigits(const std::string& s, size_t pos, int base, uint64_t limit, uint64_t& value)
{
    if (pos >= s.size())
        return false;
    value = 0;
    for (; pos < s.size(); pos++) {
        const char c = s[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (digit >= base)
            return false;
        value = value * uint64_t(base) + uint64_t(digit);
        if (value > limit)
            return false;
    }
    return true;
}

// A decimal integer line, blanks around it allowed.
bool ParseDecimal(const std::string& line, int32_t& out)
{
    const std::string s = Trimmed(line);
    const bool negative = !s.empty() && s[0] == '-';
    const size_t pos = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    if (!ParseDigits(s, pos, 10, limit, value))
        return false;
    out = negative ? int32_t(-int64_t(value)) : int32_t(value);
    return true;
}

// A palette line: decimal, or hexadecimal after 0x, with an optional sign.
// Any 32-bit pattern is taken, as the palette file does.
bool ParseColour(const std::string& line, uint32_t& out)
{
    const std::string s = Trimmed(line);
    const bool negative = !s.empty() && s[0] == '-';
    size_t pos = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    int base = 10;
    if (s.size() >= pos + 2 && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    uint64_t value = 0;
    if (!ParseDigits(s, pos, base, UINT32_MAX, value))
        return false;
    out = negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
    return true;
}

// Reads one line ended by LF, CR or CR LF. False at the end of the file or on
// a read error.
bool ReadLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        if (c == '\r') {
            const int next = std::fgetc(f);
            if (next != '\n' && next != EOF)
                std::ungetc(next, f);
            return true;
        }
        if (line.size() >= MaxLineLength)
            return false;
        line.push_back(char(c));
    }
    return !line.empty() && !std::ferror(f);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

bool ReadNumberLine(FILE* f, int32_t& value)
{
    std::string line;
    return ReadLine(f, line) && ParseDecimal(line, value);
}

void ApplyFontColour(TColours& colours, TSettingsMenuMarks& marks, int32_t choice)
{
    if (choice >= 1 && choice <= 8)
        marks.FontColourItem = choice;
    else
        choice = 7;
    if (choice == 8)
        colours.SwapBlackWhite = true;
    colours.FontColourChoice = choice;
    colours.DefaultForeground = choice == 8 ? 7 : choice;
}

void ApplyDimming(TColours& colours, TSettingsMenuMarks& marks, int32_t choice)
{
    if (choice >= 0 && choice <= 2)
        marks.DimItem = choice;
    else
        choice = 0;
    colours.DimChoice = choice;
}

// Lines 2 to 8, each applied as soon as it is read.
bool ReadOptions(FILE* f, TSettings& settings, TSettingsMenuMarks& marks)
{
    std::string line;
    int32_t value = 0;
    if (!ReadLine(f, line))
        return false;
    settings.LastPortName = Trimmed(line);
    if (!ReadNumberLine(f, value))
        return false;
    settings.LastPortBaud = value;
    if (!ReadLine(f, line))
        return false;
    settings.ScreenFont.setFamily(QString::fromStdString(Trimmed(line)));
    if (!ReadNumberLine(f, value))
        return false;
    ApplySettingsFontSize(settings.ScreenFont, value);
    if (!ReadNumberLine(f, value))
        return false;
    ApplyFontColour(settings.Colours, marks, value);
    if (!ReadNumberLine(f, value))
        return false;
    ApplyDimming(settings.Colours, marks, value);
    if (!ReadNumberLine(f, value))
        return false;
    settings.BellVolume = uint8_t(std::clamp(value, 0, 100));
    return true;
}

// Lines 9 to 24. The palette is taken whole or not at all, as the file holds
// it (the true colours): the start-up palette loading applies the black/white
// swap once, whichever source filled the palette last.
bool ReadPalette(FILE* f, TColours& colours)
{
    uint32_t values[16];
    std::string line;
    for (uint32_t& colour : values)
        if (!ReadLine(f, line) || !ParseColour(line, colour))
            return false;
    std::copy(std::begin(values), std::end(values), colours.Palette);
    return true;
}

int ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 0;
    return dpi > 0 ? dpi : int(SettingsDpi);
}

std::string ColourLine(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", colour);
    return text;
}

std::string SettingsText(const TSettings& settings)
{
    const TColours& colours = settings.Colours;
    std::string text;
    const auto add = [&text](const std::string& line) { text += line + "\n"; };
    add(SettingsTag);
    add(settings.LastPortName);
    add(std::to_string(settings.LastPortBaud));
    add(settings.ScreenFont.family().toStdString());
    add(std::to_string(FontSizeForSettings(settings.ScreenFont)));
    add(std::to_string(colours.SwapBlackWhite ? 8 : colours.DefaultForeground));
    add(std::to_string(colours.DimChoice));
    add(std::to_string(settings.BellVolume));
    for (int i = 0; i < 16; i++) {
        const bool swapped = colours.SwapBlackWhite && (i == 0 || i == 15);
        add(ColourLine(swapped ? 0xFFFFFF - colours.Palette[i] : colours.Palette[i]));
    }
    return text;
}

// 0, or the errno of what stopped it.
int CreateDirectory(const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error && !std::filesystem::is_directory(dir, error) && !error)
        return ENOTDIR;
    return error.value();
}

// Written completely or not at all, so a failing write (disk full, quota)
// never costs the user the settings of the previous run. A settings file kept
// elsewhere through a symbolic link stays a link.
// 0, or the errno of the step that failed.
int ReplaceFile(const std::string& path, const std::string& text)
{
    TReplacementFile file;
    if (file.Open(path) && file.Write(text.data(), text.size()) && file.Commit())
        return 0;
    return file.Errno();
}

// A box in the form of the port's errors: what failed, where, and why on
// the line after the path.
void ShowSaveFailure(const std::string& what, const std::string& path, int error)
{
    std::string text = "\r";
    for (const std::string& line : {what, path, ErrnoReason(error)})
        text += MessageLine(line) + "\r";
    ShowPlainMessage(text);
}
}

std::string SettingsPath()
{
    std::string dir = Env("XDG_CONFIG_HOME");
    if (dir.empty())
        dir = Env("HOME") + "/.config/";
    else if (dir.back() != '/')
        dir += '/';
    return dir + SettingsFileName;
}

int32_t FontSizeForSettings(const QFont& font)
{
    // A point size means points at the screen's dpi; the file's points are
    // always at 96 dpi, so a pixel font of 16 is stored as 12.
    double pixels = font.pixelSize();
    if (font.pointSizeF() > 0)
        pixels = font.pointSizeF() * ScreenDpi() / 72.0;
    return int32_t(std::lround(pixels * 72.0 / SettingsDpi));
}

void ApplySettingsFontSize(QFont& font, int32_t points)
{
    // A pixel size does not depend on the screen's dpi, so the stored size
    // always gives back the same cell (12 points: the 16-pixel design font).
    points = std::clamp(points, 1, MaxSettingsFontPoints);
    font.setPixelSize(std::max(1, int(std::lround(points * SettingsDpi / 72.0))));
}

bool LoadSettings(TSettings& settings, TSettingsMenuMarks* marks)
{
    return LoadSettingsFile(SettingsPath(), settings, marks);
}

bool LoadSettingsFile(const std::string& path, TSettings& settings, TSettingsMenuMarks* marks)
{
    TSettingsMenuMarks unused;
    TSettingsMenuMarks& asked = marks ? *marks : unused;
    asked = TSettingsMenuMarks{};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    FileHandle f(OpenRegularStream(path, O_RDONLY, "rb"));
    if (!f)
        return false;
    std::string line;
    if (!ReadLine(f.get(), line) || line != SettingsTag)
        return false;
    return ReadOptions(f.get(), settings, asked) && ReadPalette(f.get(), settings.Colours);
}

void SaveSettings(const TSettings& settings)
{
    const std::string path = SettingsPath();
    const std::string dir = FolderOf(path);
    if (const int error = CreateDirectory(dir)) {
        ShowSaveFailure("Failed to create config directory:", dir, error);
        return;
    }
    if (const int error = ReplaceFile(path, SettingsText(settings)))
        ShowSaveFailure("Failed to write to config file:", path, error);
}

TSettings ProgramSettings(const TColours& colours, const QFont& screenFont, const TBellPlayer& bell)
{
    TSettings s;
    s.LastPortName = Link.LastPortName;
    s.LastPortBaud = Link.LastPortBaud;
    s.ScreenFont = screenFont;
    s.Colours = colours;
    s.BellVolume = bell.Volume.load();
    return s;
}

void TakeProgramSettings(const TSettings& settings, TColours& colours, QFont& screenFont, TBellPlayer& bell)
{
    Link.LastPortName = settings.LastPortName;
    Link.LastPortBaud = settings.LastPortBaud;
    screenFont = settings.ScreenFont;
    colours = settings.Colours;
    bell.Volume.store(settings.BellVolume);
}
