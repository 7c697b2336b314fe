#pragma once
// The command line of kestrix64-render: what to read, what to write and how
// the screen is set up. Parsing needs no Qt, so help and usage errors are
// answered before anything starts.
#include <string>
#include <vector>

// The screen font sizes the renderer takes, in pixels: up to the largest the
// settings file keeps (72 points at 96 dpi).
constexpr int MinRenderFontPixels = 1;
constexpr int MaxRenderFontPixels = 96;

struct TRenderOptions {
    std::vector<std::string> inputs; // in order; empty or "-": standard input
    std::string png;                 // -o, --output; empty: no picture
    std::string replies;             // --replies; empty: answers dropped
    std::string palette;             // --palette; empty: the built-in palette
    int fontPixels = 0;              // --font-size; 0: the design font
    bool text = false;               // --text
    bool cursor = false;             // --cursor
    bool linuxConsole = false;       // --linux-console
    bool help = false;               // -h, --help
};

struct TParsedArgs {
    TRenderOptions options;
    // Empty, or what is wrong with the command line (one line, no program
    // name in front).
    std::string error;
};

// args: the command line without the program name.
TParsedArgs ParseRenderArgs(const std::vector<std::string>& args);

// A font size in pixels: decimal digits only, MinRenderFontPixels to
// MaxRenderFontPixels.
bool ParseFontPixels(const std::string& text, int& pixels);

// The text of --help.
std::string RenderUsage();
