// Kestrix64's command line before Qt starts: --version and --help answered,
// Qt's own options let through with their values, anything else refused
// with the argument named.
#include "app/cmdline.h"

#include <gtest/gtest.h>

namespace {
// One row of the table below: the arguments given after the program name, and the action and error
// text that ParseStartArgs must return for them; the error is empty where none is expected.
struct TStartCase {
    const char* name;
    std::vector<std::string> args;
    StartAction action;
    std::string error;
    // Only the rows that pass --linux-console set this, so every other Run row also checks that
    // the flag stays off unless it is asked for.
    bool linuxConsole = false;
};

TEST(StartArgs, VersionHelpQtOptionsAndMistakes)
{
    // These short names keep each row of the table on one line.
    const StartAction Run = StartAction::Run;
    const StartAction Version = StartAction::PrintVersion;
    const StartAction Help = StartAction::PrintHelp;
    const StartAction Error = StartAction::UsageError;
    const TStartCase cases[] = {
        {"nothing", {}, Run, ""},
        {"version", {"--version"}, Version, ""},
        {"help", {"--help"}, Help, ""},
        {"short help", {"-h"}, Help, ""},
        {"version after Qt options", {"-platform", "offscreen", "--version"}, Version, ""},
        {"the first of version and help wins", {"--help", "--version"}, Help, ""},
        {"Qt platform with its value", {"-platform", "xcb"}, Run, ""},
        {"Qt options with two dashes", {"--platform", "offscreen", "--display", ":1"}, Run, ""},
        {"a Qt value that looks like an option", {"-qwindowtitle", "--bogus"}, Run, ""},
        {"Qt style with =", {"-style=Fusion", "-stylesheet=a.qss"}, Run, ""},
        {"Qt flags", {"-reverse", "-nograb", "-widgetcount"}, Run, ""},
        {"X11 geometry, name and title", {"-geometry", "+0+0", "-name", "k", "-title", "t"}, Run, ""},
        {"unknown long option", {"--bogus"}, Error, "unknown option '--bogus'"},
        {"unknown after Qt options", {"-platform", "xcb", "-x"}, Error, "unknown option '-x'"},
        {"version with a value", {"--version=2"}, Error, "unknown option '--version=2'"},
        {"a Qt flag given a value", {"-reverse=yes"}, Error, "unknown option '-reverse=yes'"},
        {"a Qt option cut off", {"-platform"}, Error, "option '-platform' needs a value"},
        {"a lone double dash", {"--"}, Error, "unknown option '--'"},
        {"a port name", {"/dev/ttyUSB0"}, Error, "unexpected argument '/dev/ttyUSB0': Kestrix64 takes no files or ports"},
        {"a lone dash", {"-"}, Error, "unexpected argument '-': Kestrix64 takes no files or ports"},
        {"an empty argument", {""}, Error, "unexpected argument '': Kestrix64 takes no files or ports"},
        {"the Linux console", {"--linux-console"}, Run, "", true},
        {"the Linux console among Qt options", {"-platform", "xcb", "--linux-console", "-reverse"}, Run, "", true},
        {"the Linux console given a value", {"--linux-console=1"}, Error, "unknown option '--linux-console=1'"},
    };
    // All rows share one test, so SCOPED_TRACE puts the failing row's name in the failure output.
    for (const TStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TStartRequest request = ParseStartArgs(c.args);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.error, c.error);
        // The console flag is compared only for Run rows, because the rows for the other actions
        // leave it at its default and say nothing about it.
        if (c.action == Run) {
            EXPECT_EQ(request.linuxConsole, c.linuxConsole);
        }
    }
}

TEST(StartArgs, UsageNamesBothOptionsAndQtsOwn)
{
    const std::string usage = ProgramUsage();
    // rfind starting at position 0 can only match at the very start, so a result of 0 means the
    // usage text begins with this prefix; any other placement gives npos.
    EXPECT_EQ(usage.rfind("Usage: Kestrix64 ", 0), 0u);
    // Each name is streamed into the failure message, so a failure shows which option or file name
    // is missing from the usage.
    for (const char* named : {"--version", "--help", "--linux-console", "-platform", "Kestrix64.cfg"})
        EXPECT_NE(usage.find(named), std::string::npos) << named;
    EXPECT_EQ(usage.back(), '\n');
}
}
