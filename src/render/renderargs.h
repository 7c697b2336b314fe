#pragma once
// The command line of kestrix64-render: what to read, what to write and how
// the screen is set up. Parsing needs no Qt, so help and usage errors are
// answered before anything starts.
#include <string>
#include <vector>

// The screen font sizes the renderer takes, in points as the font dialog and
// the settings file count them: up to the largest the settings file keeps.
constexpr int MinRenderFontPoints = 1;
constexpr int MaxRenderFontPoints = 72;

struct TRenderOptions {
    std::vector<std::string> inputs; // in order; empty or "-": standard input
    std::string png;                 // -o, --output; empty: no picture
    std::string replies;             // --replies; empty: answers dropped
    std::string palette;             // --palette; empty: the built-in palette (or the settings file's)
    std::string settings;            // --settings; empty: none, the design font and colours
    int fontPoints = 0;              // --font-size; 0: the design font (or the settings file's)
    bool text = false;               // --text
    bool cursor = false;             // --cursor
    bool linuxConsole = false;       // --linux-console
    bool help = false;               // -h, --help
    bool version = false;            // --version
};

struct TParsedArgs {
    TRenderOptions options;
    // Empty, or what is wrong with the command line (one line, no program
    // name in front).
    std::string error;
};

// args: the command line without the program name.
TParsedArgs ParseRenderArgs(const std::vector<std::string>& args);

// A font size in points: decimal digits only, MinRenderFontPoints to
// MaxRenderFontPoints.
bool ParseFontPoints(const std::string& text, int& points);

// The text of --help.
std::string RenderUsage();
