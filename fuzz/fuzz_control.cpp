// The control-string parser ("/13" is CR, "//" is "/").
#include "fuzz_support.h"

#include "input/keyboard.h"
#include "serial/reports.h"

#include <cstdio>
#include <string>

namespace {
// The control string that stands for the given bytes: "/" doubled, every
// other byte as "/" and three digits.
std::string Encoded(const std::string& bytes)
{
    std::string s;
    for (char c : bytes) {
        if (c == '/') {
            s += "//";
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "/%03u", unsigned(uint8_t(c)));
        s += code;
    }
    return s;
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzStartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    TakeReport();
    std::string out = "left over";
    const bool ok = ParseControlString(input, out);
    const TReport report = TakeReport();
    if (!ok) {
        FUZZ_CHECK(out.empty());
        FUZZ_CHECK(std::holds_alternative<TControlStringError>(report));
        return 0;
    }
    FUZZ_CHECK(std::holds_alternative<std::monostate>(report));
    // Every escape is at least as long as the byte it gives.
    FUZZ_CHECK(out.size() <= input.size());
    if (input.find('/') == std::string::npos)
        FUZZ_CHECK(out == input);

    std::string again;
    FUZZ_CHECK(ParseControlString(Encoded(out), again));
    FUZZ_CHECK(again == out);
    return 0;
}
