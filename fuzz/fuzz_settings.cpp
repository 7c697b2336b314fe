// The settings reader: the input is the whole settings file, read through
// LoadSettings from a configuration folder of our own. A file read whole is
// then written back and read again: the second reading must give the same
// settings.
#include "fuzz_support.h"

#include "colour/palette.h"
#include "options/bell.h"
#include "options/settings.h"
#include "screen/screen.h"
#include "serial/port.h"

#include <QFont>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
struct TSettingsSnapshot {
    std::string portName;
    int portBaud = 0;
    int fontPixels = 0;
    int32_t fontColour = 0;
    int32_t dim = 0;
    uint8_t volume = 0;
    bool swap = false;
    uint32_t palette[16] = {};

    bool operator==(const TSettingsSnapshot&) const = default;
};

TSettingsSnapshot Snapshot(const TColours& colours)
{
    TSettingsSnapshot s;
    s.portName = Link.LastPortName;
    s.portBaud = Link.LastPortBaud;
    s.fontPixels = ScreenFont.pixelSize();
    s.fontColour = colours.FontColourChoice;
    s.dim = colours.DimChoice;
    s.volume = Bell.Volume.load();
    s.swap = colours.SwapBlackWhite;
    std::copy(std::begin(colours.Palette), std::end(colours.Palette), s.palette);
    return s;
}

// The state of a first start, before the settings are read.
void StartValues(TColours& colours)
{
    colours = TColours{};
    Link.LastPortName.clear();
    Link.LastPortBaud = 0;
    ScreenFont = DesignScreenFont();
    Bell.Volume = 50;
}

void CheckRanges(const TColours& colours)
{
    FUZZ_CHECK(colours.FontColourChoice >= 1 && colours.FontColourChoice <= 8);
    FUZZ_CHECK(colours.DefaultForeground >= 1 && colours.DefaultForeground <= 7);
    FUZZ_CHECK(colours.DimChoice >= 0 && colours.DimChoice <= 2);
    FUZZ_CHECK(Bell.Volume.load() <= 100);
    FUZZ_CHECK(ScreenFont.pixelSize() >= 1 && ScreenFont.pixelSize() <= 96);
    FUZZ_CHECK(SettingsMenuMarks.FontColourItem >= 0 && SettingsMenuMarks.FontColourItem <= 8);
    FUZZ_CHECK(SettingsMenuMarks.DimItem >= -1 && SettingsMenuMarks.DimItem <= 2);
    FUZZ_CHECK(colours.SwapBlackWhite == (colours.FontColourChoice == 8));
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzStartApplication(argc, argv);
    setenv("XDG_CONFIG_HOME", FuzzScratchDir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = SettingsPath();
    FUZZ_CHECK(path == FuzzScratchDir() + "/Kestrix64.cfg");
    FuzzWriteFile(path, data, size);
    TColours colours;
    StartValues(colours);
    if (!LoadSettings(colours)) {
        CheckRanges(colours);
        return 0;
    }
    CheckRanges(colours);
    FUZZ_CHECK(size >= 4 && std::string_view(reinterpret_cast<const char*>(data), 4).starts_with("v4b"));

    // As at start-up: the palette read is the true one; the swap is applied
    // once afterwards, and the saved file holds the true colours again.
    if (colours.SwapBlackWhite)
        InvertBlackWhite(colours.Palette);
    const TSettingsSnapshot first = Snapshot(colours);
    SaveSettings(colours);
    StartValues(colours);
    FUZZ_CHECK(LoadSettings(colours));
    if (colours.SwapBlackWhite)
        InvertBlackWhite(colours.Palette);
    FUZZ_CHECK(Snapshot(colours) == first);
    return 0;
}
