#include "colour/palette.h"

#include <algorithm>
#include <iterator>

#include "base/files.h"
#include "base/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

constexpr uint32_t DefaultPalette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// A terminal starts with the built-in palette.
static_assert([] {
    const TColours start;
    return std::equal(std::begin(start.Palette), std::end(start.Palette), std::begin(DefaultPalette));
}());

const char* const PaletteFileErrorText = "\r      Error reading .PAL file, using default VT palette      \r";

void InvertBlackWhite(uint32_t (&palette)[16])
{
    // Unsigned arithmetic: out-of-range values from a palette file wrap
    // instead of overflowing, and inverting twice still gives them back.
    palette[0] = 0xFFFFFFu - palette[0];
    palette[15] = 0xFFFFFFu - palette[15];
}

int32_t ColourLuma(uint32_t colour)
{
    const int32_t red = colour & 0xFF;
    const int32_t green = (colour >> 8) & 0xFF;
    const int32_t blue = (colour >> 16) & 0xFF;
    return (2126 * red + 7152 * green + 722 * blue) / 10000;
}

uint32_t CaptionColourFor(uint32_t colour)
{
    return ColourLuma(colour) < 128 ? 0xFFFFFFu : 0x000000u;
}

std::string PaletteFilePath(const std::string& programPath)
{
    const size_t slash = programPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = programPath.rfind('.');
    // A dot that starts the name marks a hidden file, not an extension.
    if (dot != std::string::npos && dot > nameStart)
        return programPath.substr(0, dot) + ".pal";
    return programPath + ".pal";
}

namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Takes the base prefix off `text` and returns the base.
int TakeBasePrefix(std::string_view& text)
{
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        return 16;
    }
    if (text.empty())
        return 10;
    switch (text.front()) {
    case '$':
    case 'x':
    case 'X':
        text.remove_prefix(1);
        return 16;
    case '&':
        text.remove_prefix(1);
        return 8;
    case '%':
        text.remove_prefix(1);
        return 2;
    default:
        return 10;
    }
}

// Digits of one base, at least one, magnitude up to 2^31.
bool ParseMagnitude(std::string_view digits, int base, int64_t& magnitude)
{
    if (digits.empty())
        return false;
    magnitude = 0;
    for (char c : digits) {
        const int d = DigitValue(c);
        if (d >= base)
            return false;
        magnitude = magnitude * base + d;
        if (magnitude > (int64_t { 1 } << 31))
            return false;
    }
    return true;
}

std::string_view CutAtFirst(std::string_view text, char c)
{
    const size_t at = text.find(c);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// Reads at most PaletteFileCap + 1 bytes of a regular file; `truncated` tells
// whether the file goes on past the cap.
bool ReadCapped(const std::string& path, std::string& data, bool& truncated)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    data.clear();
    if (ok) {
        // Room for what the file holds now (it may still grow while we read),
        // never more than the cap and one byte to tell it goes on.
        const size_t expected = st.st_size > 0 ? size_t(st.st_size) + 1 : 4096;
        data.resize(std::min(expected, PaletteFileCap + 1));
        size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
            if (got == data.size() && data.size() < PaletteFileCap + 1)
                data.resize(std::min(data.size() * 2, PaletteFileCap + 1));
        }
        truncated = got > PaletteFileCap;
        data.resize(got > PaletteFileCap ? PaletteFileCap : got);
    }
    ::close(fd); // nothing useful to do if closing fails
    return ok;
}

// Lines of a buffer ending at LF, CR or CR LF. Past the end, lines read as
// empty. A line that runs into the cap of a truncated file is unusable.
class LineReader {
public:
    LineReader(std::string_view data, bool truncated)
        : data_(data)
        , truncated_(truncated)
    {
    }

    bool Next(std::string_view& line)
    {
        const size_t end = data_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) {
            line = data_.substr(pos_);
            const bool complete = !truncated_;
            pos_ = data_.size();
            return complete;
        }
        line = data_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n')
            ++pos_;
        return true;
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
    bool truncated_;
};

// One value: an empty line is skipped once, then the blank and BS cuts.
bool ReadValue(LineReader& lines, int32_t& value)
{
    std::string_view line;
    if (!lines.Next(line))
        return false;
    if (line.empty() && !lines.Next(line))
        return false;
    line = CutAtFirst(line, ' ');
    line = CutAtFirst(line, '\b');
    return ParsePaletteValue(line, value);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool ParsePaletteValue(std::string_view text, int32_t& value)
{
    while (!text.empty() && text.front() == '\t')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const int base = TakeBasePrefix(text);
    int64_t magnitude = 0;
    if (!ParseMagnitude(text, base, magnitude))
        return false;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX || signedValue < INT32_MIN)
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

bool ReadPaletteFile(const std::string& path, uint32_t (&values)[16])
{
    std::string data;
    bool truncated = false;
    if (!ReadCapped(path, data, truncated))
        return false;
    LineReader lines(data, truncated);
    uint32_t read[16];
    for (uint32_t& entry : read) {
        int32_t value = 0;
        if (!ReadValue(lines, value))
            return false;
        entry = static_cast<uint32_t>(value);
    }
    std::memcpy(values, read, sizeof read);
    return true;
}

void LoadPaletteAtStart(TColours& colours, const std::string& palettePath)
{
    if (FileExists(palettePath) && !ReadPaletteFile(palettePath, colours.Palette)) {
        std::memcpy(colours.Palette, DefaultPalette, sizeof colours.Palette);
        ShowPlainMessage(PaletteFileErrorText);
    }
    if (colours.SwapBlackWhite)
        InvertBlackWhite(colours.Palette);
}

bool ChooseFontColour(TColours& colours, int32_t choice)
{
    if (choice < 1 || choice > 8)
        return false;
    colours.FontColourChoice = choice;
    if (colours.SwapBlackWhite) {
        InvertBlackWhite(colours.Palette);
        colours.SwapBlackWhite = false;
    }
    colours.DefaultForeground = choice == 8 ? 7 : choice;
    if (choice == 8) {
        InvertBlackWhite(colours.Palette);
        colours.SwapBlackWhite = true;
    }
    return true;
}

void ChooseDimming(TColours& colours, int32_t choice)
{
    if (choice < 0 || choice > 2)
        return;
    colours.DimChoice = choice;
}
