#pragma once
// The 16-colour palette of the text layer and the two colour options.
// Entries 0-7 are the dimmed forms of black, red, green, yellow, blue,
// magenta, cyan, white; entry i + 8 is the normal form of entry i.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern const uint32_t DefaultPalette[16];

// One terminal's colours; the member initialisers are the colours at a start
// without settings: the built-in palette, white text, no swap, dimming
// enabled.
struct TColours {
    uint32_t Palette[16] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    // While set, entries 0 and 15 of Palette hold 0xFFFFFF minus their true value.
    bool SwapBlackWhite = false;
    // 1 "Red" .. 7 "WHITE", 8 "swap B/W".
    int32_t FontColourChoice = 7;
    // 0 "enabled", 1 "bright #1", 2 "bright #2".
    int32_t DimChoice = 0;
    // The colour indexes (0..7) of new text after an attribute reset: the
    // foreground follows the font colour choice, the background is always 0.
    int32_t DefaultForeground = 7;
    int32_t DefaultBackground = 0;

    bool operator==(const TColours&) const = default;
};

// Shown when the palette file exists but cannot be used.
extern const char* const PaletteFileErrorText;
// The most the palette file reader takes from a file; 16 values never need
// more, and it keeps a huge file from stalling the start.
constexpr size_t PaletteFileCap = 1u << 20;

// Entries 0 and 15 become 0xFFFFFF minus their value: applies the black/white
// swap to a true palette, or removes it from a swapped one.
void InvertBlackWhite(uint32_t (&palette)[16]);

// Luma of a colour value, (2126 R + 7152 G + 722 B) / 10000 in integers,
// from the low three bytes.
int32_t ColourLuma(uint32_t colour);
// Caption colour readable on the given background: white on dark colours
// (luma below 128), black otherwise.
uint32_t CaptionColourFor(uint32_t colour);

// The palette file beside the program: the program's path with the file
// name's extension replaced by ".pal", or ".pal" appended when it has none.
std::string PaletteFilePath(const std::string& programPath);

// One palette file value after the line has been cut: optional tabs, an
// optional sign, then decimal digits, hexadecimal after "$", "0x", "0X",
// "x" or "X", octal after "&" or binary after "%"; nothing else. The value
// must fit a signed 32-bit integer.
bool ParsePaletteValue(std::string_view text, int32_t& value);

// Reads the 16 values of a palette file. On failure `values` is untouched;
// a file that is not a regular file fails without blocking.
bool ReadPaletteFile(const std::string& path, uint32_t (&values)[16]);

// Start-up loading, once the palette holds the settings file's true (unswapped)
// values or DefaultPalette: reads the palette file if it exists (falling back
// to DefaultPalette and showing the error message when it cannot be used),
// then applies the black/white swap if SwapBlackWhite is set.
void LoadPaletteAtStart(TColours& colours, const std::string& palettePath);

// The font colour menu: choice 1..8 ("Red" .. "WHITE", "swap B/W"). Sets
// FontColourChoice and DefaultForeground and applies or undoes the swap of
// entries 0 and 15; false, doing nothing, for other values. The caller makes
// the current foreground follow, checks the menu item and repaints the
// border frame in palette entry 0.
bool ChooseFontColour(TColours& colours, int32_t choice);

// The dimmable text menu: choice 0..2 ("enabled", "bright #1", "bright #2").
// Other values do nothing.
void ChooseDimming(TColours& colours, int32_t choice);
