// The command line of kestrix64-render: the input, split at NUL bytes, is
// its arguments. Whatever they are, the parser either accepts them with
// options the renderer can use or refuses them with one line that says why.
#include "fuzz_support.h"

#include "render/renderargs.h"

#include <string>
#include <vector>

namespace {
constexpr size_t MaxArgs = 64;

std::vector<std::string> SplitArgs(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= MaxArgs; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    }
    return args;
}

bool WritesSomething(const TRenderOptions& o)
{
    return !o.png.empty() || !o.replies.empty() || o.text || o.cursor;
}

void CheckAccepted(const std::vector<std::string>& args, const TRenderOptions& o)
{
    FUZZ_CHECK(o.help || o.version || WritesSomething(o));
    FUZZ_CHECK(o.fontPoints == 0 || (o.fontPoints >= MinRenderFontPoints && o.fontPoints <= MaxRenderFontPoints));
    FUZZ_CHECK(o.inputs.size() <= args.size());
}

void CheckRefused(const std::string& error)
{
    FUZZ_CHECK(!error.empty());
    for (char c : error)
        FUZZ_CHECK(uint8_t(c) >= 0x20 && c != 0x7F);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> args = SplitArgs(data, size);
    const TParsedArgs parsed = ParseRenderArgs(args);
    if (parsed.error.empty())
        CheckAccepted(args, parsed.options);
    else
        CheckRefused(parsed.error);
    return 0;
}
