// The settings reader: the input is the whole settings file, read through
// LoadSettings from a configuration folder of our own. A file read whole is
// then written back and read again: the second reading must give the same
// settings.
#include "fuzz_support.h"

#include "colour/palette.h"
#include "options/settings.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {
void CheckRanges(const TSettings& settings, const TSettingsMenuMarks& marks)
{
    const TColours& colours = settings.Colours;
    FUZZ_CHECK(colours.FontColourChoice >= 1 && colours.FontColourChoice <= 8);
    FUZZ_CHECK(colours.DefaultForeground >= 1 && colours.DefaultForeground <= 7);
    FUZZ_CHECK(colours.DimChoice >= 0 && colours.DimChoice <= 2);
    FUZZ_CHECK(settings.BellVolume <= 100);
    FUZZ_CHECK(settings.ScreenFont.pixelSize() >= 1 && settings.ScreenFont.pixelSize() <= 96);
    FUZZ_CHECK(marks.FontColourItem >= 0 && marks.FontColourItem <= 8);
    FUZZ_CHECK(marks.DimItem >= -1 && marks.DimItem <= 2);
    FUZZ_CHECK(colours.SwapBlackWhite == (colours.FontColourChoice == 8));
}

// As at start-up: the palette read is the true one; the swap is applied once
// afterwards, and the saved file holds the true colours again.
void ApplySwap(TSettings& settings)
{
    if (settings.Colours.SwapBlackWhite)
        InvertBlackWhite(settings.Colours.Palette);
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
    TSettings first; // a first start's values until the file changes them
    TSettingsMenuMarks marks;
    const bool whole = LoadSettings(first, &marks);
    CheckRanges(first, marks);
    if (!whole)
        return 0;
    FUZZ_CHECK(size >= 4 && std::string_view(reinterpret_cast<const char*>(data), 4).starts_with("v4b"));

    ApplySwap(first);
    SaveSettings(first);
    TSettings again;
    FUZZ_CHECK(LoadSettings(again));
    ApplySwap(again);
    FUZZ_CHECK(again == first);
    return 0;
}
