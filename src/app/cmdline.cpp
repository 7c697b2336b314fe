/*
 * Checks the command line before Qt starts. ParseStartArgs walks the arguments in order. --version
 * or --help ends the scan at once, and --linux-console sets a flag. Every other argument must be a
 * dash option that Qt knows; anything else turns the request into a usage error with one line of
 * text. An option that takes a value uses up the next argument unless the value follows "=".
 * ProgramUsage gives the --help text.
 */
#include "app/cmdline.h"

namespace {
// Qt's documented command-line options (QGuiApplication, QApplication and
// the X11 platform), written with one dash; Qt takes them with two as well.
// Those that take a value take it as the next argument or after "=".
const char* const QtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry",
    "qwindowtitle", "title",          "qwindowicon",   "icon",    "session",         "style",
    "stylesheet",   "display",        "name",          "visual",  "qmljsdebugger",
};
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

enum class QtOption { None, Flag, WithValue, WithValueAttached };

// Compares with each listed name in turn; an empty name matches none.
template <size_t N>
bool Listed(const char* const (&names)[N], const std::string& name)
{
    for (const char* listed : names)
        if (name == listed)
            return true;
    return false;
}

// What an argument starting with one or two dashes is to Qt.
QtOption QtOptionOf(const std::string& arg)
{
    // The caller has already made sure the argument has at least two characters and starts with a
    // dash. "--style" and "-style" therefore give the same name. A bare "--" gives an empty name,
    // which is then reported as an unknown option.
    const size_t dashes = arg.compare(0, 2, "--") == 0 ? 2 : 1;
    std::string name = arg.substr(dashes);
    // Example: "-style=fusion" gives the name "style" with its value attached. "-reverse=1" is no
    // flag, because flags take no value, so it comes out as None.
    const size_t eq = name.find('=');
    const bool attached = eq != std::string::npos;
    name = name.substr(0, eq);
    if (Listed(QtOptionsWithValue, name))
        return attached ? QtOption::WithValueAttached : QtOption::WithValue;
    if (!attached && Listed(QtFlags, name))
        return QtOption::Flag;
    return QtOption::None;
}

TStartRequest UsageError(const std::string& error)
{
    return {StartAction::UsageError, error};
}
}

TStartRequest ParseStartArgs(const std::vector<std::string>& args)
{
    TStartRequest request;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The scan stops at the first --version or --help, so later arguments are never checked.
        // "--help -x" prints help, while "-x --help" is refused for the unknown -x.
        if (arg == "--version")
            return {StartAction::PrintVersion, {}};
        if (arg == "--help" || arg == "-h")
            return {StartAction::PrintHelp, {}};
        if (arg == "--linux-console") {
            request.linuxConsole = true;
            continue;
        }
        // Catches "-" alone and any word that does not start with a dash.
        if (arg.size() < 2 || arg[0] != '-')
            return UsageError("unexpected argument '" + arg + "': Kestrix64 takes no files or ports");
        switch (QtOptionOf(arg)) {
        case QtOption::None:
            return UsageError("unknown option '" + arg + "'");
        case QtOption::WithValue:
            // The value is skipped without being looked at. A trailing "-display" has no value
            // left and is refused.
            if (++i == args.size())
                return UsageError("option '" + arg + "' needs a value");
            break;
        case QtOption::Flag:
        case QtOption::WithValueAttached:
            break;
        }
    }
    return request;
}

std::string ProgramUsage()
{
    return "Usage: Kestrix64 [--version | --help] [--linux-console] [Qt options]\n"
           "A serial terminal for small boards: an 80 x 24 screen with a graphics layer.\n"
           "Connect from the window: right-click it (or press Alt+M) and choose CONNECT;\n"
           "Ctrl+Space connects to the last port again.\n"
           "\n"
           "  --version          print the program's name and version\n"
           "  -h, --help         this text\n"
           "  --linux-console    for a board running Linux: sequences the terminal does\n"
           "                     not understand are consumed as a VT220 does\n"
           "\n"
           "Qt's own options are taken, for example -platform NAME, -display HOST:SCREEN,\n"
           "-style NAME, -reverse. Settings: $XDG_CONFIG_HOME/Kestrix64.cfg (or\n"
           "~/.config/Kestrix64.cfg). See man Kestrix64.\n";
}
