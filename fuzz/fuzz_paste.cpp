// The paste conversion, and the joining of a text file's lines that comes
// before it when a file is pasted.
#include "fuzz_support.h"

#include "input/paste.h"

#include <string>
#include <string_view>

namespace {
bool AllowedPasteByte(uint8_t b)
{
    return (b >= 0x20 && b <= 0x7F) || b == '\t' || b == '\r' || b == 0x1A;
}

// Besides the byte set, two more rules must hold: no space may stand just before a CR or at the
// end of the text, and converting a second time must change nothing.
void CheckConverted(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(AllowedPasteByte(uint8_t(text[i])));
        if (text[i] == '\r')
            FUZZ_CHECK(i == 0 || text[i - 1] != ' ');
    }
    FUZZ_CHECK(text.empty() || text.back() != ' ');
    // Converting again changes nothing.
    FUZZ_CHECK(ConvertPasteText(text) == text);
}

// Joined file text has no CR left, is empty only for an empty file, ends in LF, and is at most one
// byte longer than the file.
void CheckJoined(std::string_view file, const std::string& joined)
{
    FUZZ_CHECK(joined.find('\r') == std::string::npos);
    FUZZ_CHECK(joined.empty() == file.empty());
    FUZZ_CHECK(joined.empty() || joined.back() == '\n');
    FUZZ_CHECK(joined.size() <= file.size() + 1);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzStartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The conversion runs on the raw input and again on the joined lines, so it is checked both on
    // text that still holds CRs and on text that holds none.
    CheckConverted(ConvertPasteText(input));
    const std::string joined = JoinFileLines(input);
    CheckJoined(input, joined);
    CheckConverted(ConvertPasteText(joined));
    return 0;
}
