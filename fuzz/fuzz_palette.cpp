// The palette file reader: the input is the whole file. A single value of the
// file is tried on its own as well.
#include "fuzz_support.h"

#include "colour/palette.h"

#include <algorithm>
#include <string>

namespace {
std::string PalettePath;

constexpr uint32_t Untouched = 0xDEADBEEFu;

// A value that parses comes back the same when written in decimal.
void CheckValueRoundTrip(std::string_view text)
{
    int32_t value = 0;
    if (!ParsePaletteValue(text, value))
        return;
    int32_t again = 0;
    FUZZ_CHECK(ParsePaletteValue(std::to_string(value), again));
    FUZZ_CHECK(again == value);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzStartApplication(argc, argv);
    PalettePath = FuzzScratchDir() + "/Kestrix64.pal";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWriteFile(PalettePath, data, size);
    uint32_t values[16];
    std::fill(std::begin(values), std::end(values), Untouched);
    const bool ok = ReadPaletteFile(PalettePath, values);
    if (!ok) {
        // A file that cannot be used leaves the palette as it was.
        FUZZ_CHECK(std::all_of(std::begin(values), std::end(values), [](uint32_t v) { return v == Untouched; }));
    } else {
        // Sixteen values need at least sixteen bytes of digits.
        FUZZ_CHECK(size >= 16);
    }
    CheckValueRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
