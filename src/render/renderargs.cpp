/*
 * Turns the renderer's command line into TRenderOptions. A table pairs each long name, and any
 * one-letter name, with whether it takes a value and a setter that stores it. TArgWalker passes
 * over the arguments once, looks each option up in that table and hands its value to the setter,
 * which writes the error text when it refuses. The walk stops at the first error, and only a
 * finished walk checks that something will be written. A lone "-", an empty argument, anything not
 * starting with '-' and everything after "--" are input files.
 */
#include "render/renderargs.h"

#include "render/reasons.h"

#include <cstddef>

namespace {
enum class TakesValue { No, Yes };

using ApplyOption = bool (*)(TRenderOptions& options, const std::string& value, std::string& error);

struct TOptionSpec {
    const char* longName; // without the leading "--"
    char shortName;       // 0: none
    // Yes means the value comes after '=', is glued to a short name, or is the next argument.
    TakesValue takesValue;
    // The walker checks the error text, not the returned bool, so a setter that refuses must set
    // error.
    ApplyOption apply;
};

// A file name: anything but the empty text, which names no file.
bool SetPath(std::string& field, const char* option, const std::string& v, std::string& error)
{
    // Refused because CheckSomethingToDo treats an empty path as the option not given, so
    // "--output=" would otherwise pass as no output at all.
    if (v.empty()) {
        error = std::string("option '--") + option + "' needs a file name";
        return false;
    }
    field = v;
    return true;
}

bool SetOutput(TRenderOptions& o, const std::string& v, std::string& error)
{
    return SetPath(o.png, "output", v, error);
}

bool SetReplies(TRenderOptions& o, const std::string& v, std::string& error)
{
    return SetPath(o.replies, "replies", v, error);
}

bool SetPalette(TRenderOptions& o, const std::string& v, std::string& error)
{
    return SetPath(o.palette, "palette", v, error);
}

bool SetSettings(TRenderOptions& o, const std::string& v, std::string& error)
{
    return SetPath(o.settings, "settings", v, error);
}

bool SetFontSize(TRenderOptions& o, const std::string& v, std::string& error)
{
    // ParseFontPoints writes fontPoints only on success, so a refused value leaves the earlier one
    // in place.
    if (ParseFontPoints(v, o.fontPoints))
        return true;
    error = "--font-size " + Quoted(v) + ": not a whole number of points from " + std::to_string(MinRenderFontPoints) +
            " to " + std::to_string(MaxRenderFontPoints);
    return false;
}

// Flags ignore the value; Apply hands them an empty string.
bool SetText(TRenderOptions& o, const std::string&, std::string&)
{
    o.text = true;
    return true;
}

bool SetCursor(TRenderOptions& o, const std::string&, std::string&)
{
    o.cursor = true;
    return true;
}

bool SetLinuxConsole(TRenderOptions& o, const std::string&, std::string&)
{
    o.linuxConsole = true;
    return true;
}

bool SetHelp(TRenderOptions& o, const std::string&, std::string&)
{
    o.help = true;
    return true;
}

bool SetVersion(TRenderOptions& o, const std::string&, std::string&)
{
    o.version = true;
    return true;
}

// A name is found by searching this table in order. Only 'o' and 'h' have short names. A new
// option needs one row and one setter.
constexpr TOptionSpec Options[] = {
    {"output", 'o', TakesValue::Yes, SetOutput},     {"text", 0, TakesValue::No, SetText},
    {"cursor", 0, TakesValue::No, SetCursor},        {"replies", 0, TakesValue::Yes, SetReplies},
    {"font-size", 0, TakesValue::Yes, SetFontSize},  {"palette", 0, TakesValue::Yes, SetPalette},
    {"settings", 0, TakesValue::Yes, SetSettings},
    {"linux-console", 0, TakesValue::No, SetLinuxConsole},
    {"help", 'h', TakesValue::No, SetHelp},          {"version", 0, TakesValue::No, SetVersion},
};

const TOptionSpec* FindLong(const std::string& name)
{
    for (const TOptionSpec& spec : Options)
        if (name == spec.longName)
            return &spec;
    return nullptr;
}

const TOptionSpec* FindShort(char name)
{
    // The zero test keeps rows without a short name from matching.
    for (const TOptionSpec& spec : Options)
        if (spec.shortName != 0 && spec.shortName == name)
            return &spec;
    return nullptr;
}

// Walks the command line; each step consumes one argument, or two for an
// option whose value is the next argument.
class TArgWalker {
public:
    explicit TArgWalker(const std::vector<std::string>& args) : args_(args) {}

    TParsedArgs Walk()
    {
        // i_ moves past the argument before Step runs, so Apply's args_[i_] is the argument after
        // the option. The first error ends the walk and is the one reported.
        while (i_ < args_.size() && result_.error.empty())
            Step(args_[i_++]);
        if (result_.error.empty())
            CheckSomethingToDo();
        return result_;
    }

private:
    void Step(const std::string& arg)
    {
        // The tests run in this order so that "--" after "--" is a file. The second character can
        // be read safely because any argument reaching it has at least two: "-x" goes to
        // ShortOption, "--x" to LongOption.
        if (onlyFiles_ || arg == "-" || arg.empty() || arg[0] != '-')
            result_.options.inputs.push_back(arg);
        else if (arg == "--")
            onlyFiles_ = true;
        else if (arg[1] == '-')
            LongOption(arg);
        else
            ShortOption(arg);
    }

    // --name, --name=value, or --name value.
    void LongOption(const std::string& arg)
    {
        const size_t eq = arg.find('=');
        // For "--output=a.png", eq is 8 and name is "output"; for "--text", eq is npos and name is
        // the rest.
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const TOptionSpec* spec = FindLong(name);
        if (!spec)
            return Unknown(arg.substr(0, eq));
        if (eq == std::string::npos)
            return Apply(*spec, "--" + name);
        if (spec->takesValue == TakesValue::No) {
            result_.error = "option " + Quoted("--" + name) + " takes no value";
            return;
        }
        // The value may be empty, as in "--output=", and SetPath then refuses it.
        spec->apply(result_.options, arg.substr(eq + 1), result_.error);
    }

    // -o value or -ovalue; -h.
    void ShortOption(const std::string& arg)
    {
        // "-ofile" sets the output to "file".
        const TOptionSpec* spec = FindShort(arg[1]);
        if (!spec)
            return Unknown(arg.substr(0, 2));
        if (arg.size() == 2)
            return Apply(*spec, arg);
        // Flags cannot be grouped: "-hx" is reported whole as an unknown option.
        if (spec->takesValue == TakesValue::No)
            return Unknown(arg);
        spec->apply(result_.options, arg.substr(2), result_.error);
    }

    // An option written alone: its value, if it takes one, is the next argument.
    void Apply(const TOptionSpec& spec, const std::string& written)
    {
        if (spec.takesValue == TakesValue::No) {
            spec.apply(result_.options, std::string(), result_.error);
            return;
        }
        // A value option at the end, such as a final "-o", gives "option '-o' needs a value".
        if (i_ >= args_.size()) {
            result_.error = "option " + Quoted(written) + " needs a value";
            return;
        }
        // The next argument is taken even when it starts with '-': "-o --text" writes the PNG to a
        // file named "--text".
        spec.apply(result_.options, args_[i_++], result_.error);
    }

    void Unknown(const std::string& written) { result_.error = "unknown option " + Quoted(written); }

    // Rendering without writing anything is almost certainly a forgotten -o.
    void CheckSomethingToDo()
    {
        const TRenderOptions& o = result_.options;
        // --help or --version alone is enough; otherwise at least one output must be named.
        if (!o.help && !o.version && o.png.empty() && o.replies.empty() && !o.text && !o.cursor)
            result_.error = "nothing to write: give -o PNG, --text, --cursor or --replies FILE";
    }

    const std::vector<std::string>& args_;
    // The index of the next unread argument, shared by Walk and Apply.
    size_t i_ = 0;
    // Set by "--"; after it, every argument is an input.
    bool onlyFiles_ = false;
    TParsedArgs result_;
};
}

TParsedArgs ParseRenderArgs(const std::vector<std::string>& args)
{
    return TArgWalker(args).Walk();
}

bool ParseFontPoints(const std::string& text, int& points)
{
    // At most nine digits keeps value * 10 within int, because 999999999 fits. Signs and spaces
    // are refused, while leading zeros pass: "012" gives 12.
    if (text.empty() || text.size() > 9)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // points is left untouched unless the whole text is a number in range.
    if (value < MinRenderFontPoints || value > MaxRenderFontPoints)
        return false;
    points = value;
    return true;
}

std::string RenderUsage()
{
    // The range and default written in this text are fixed strings; they are not taken from
    // MinRenderFontPoints, MaxRenderFontPoints or the design font.
    return "Usage: kestrix64-render [options] [FILE...]\n"
           "Shows what a device's bytes make of the Kestrix64 screen, without a window.\n"
           "\n"
           "  FILE...            bytes as received from the device, read in order;\n"
           "                     none, or \"-\", reads standard input\n"
           "  -o, --output PNG   write the screen as a PNG: 80 x 24 cells, the text layer\n"
           "                     with the graphics layer over it, as the window shows it\n"
           "                     (no status strip, no cursor block)\n"
           "  --text             print the 24 screen rows as the select/copy view shows them\n"
           "  --cursor           print the cursor position as \"ROW COL\" (after --text)\n"
           "  --replies FILE     write the bytes the terminal sends back, in order\n"
           "  --font-size PT     screen font size in points, as the font dialog and the\n"
           "                     settings file give it, 1 to 72 (default 12)\n"
           "  --palette FILE     a palette file as Kestrix64 reads it (default: built-in)\n"
           "  --settings FILE    a Kestrix64.cfg: its screen font, palette, font colour\n"
           "                     and dimming; --font-size and --palette override it\n"
           "  --version          print the program's name and version\n"
           "  --linux-console    act as a VT220-class terminal does for a board running\n"
           "                     Linux: unknown sequences are consumed, not shown\n"
           "  -h, --help         this text\n"
           "\n"
           "The terminal behaves as connected and not pasting, so it answers ENQ and the\n"
           "reports. No settings file is read but the one given, and none is written.\n"
           "Exit status: 0 done, 1 an input or output failed, 2 a usage error.\n";
}
