// Kestrix64: a serial terminal for small boards. Besides --version and
// --help it takes --linux-console and Qt's own options.
#include "app/cmdline.h"
#include "app/mainwindow_ui.h"
#include "app/quitsignals.h"
#include "base/version.h"
#include "serial/serialthread.h"

#include <QApplication>

#include <cstdio>

namespace {
// Answers --version, --help and a usage error before Qt starts (no display
// is needed for them); returns the exit status, or -1 to start the window.
int AnswerCommandLine(const TStartRequest& request)
{
    switch (request.action) {
    case StartAction::PrintVersion:
        std::printf("%s\n", VersionLine("Kestrix64").c_str());
        return 0;
    case StartAction::PrintHelp:
        std::fputs(ProgramUsage().c_str(), stdout);
        return 0;
    case StartAction::UsageError:
        std::fprintf(stderr, "Kestrix64: %s (see --help)\n", request.error.c_str());
        return 2;
    case StartAction::Run:
        break;
    }
    return -1;
}
}

int main(int argc, char** argv)
{
    const TStartRequest request = ParseStartArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (const int status = AnswerCommandLine(request); status >= 0)
        return std::fflush(stdout) == 0 ? status : 1;
    QApplication app(argc, argv);
    int result = 0;
    {
        TMainWindow form;
        if (request.linuxConsole)
            form.EnableLinuxConsole();
        // A quit signal closes every window, dialogs first, as the user
        // would: the main window's close runs the shutdown.
        CloseOnQuitSignals([] { QApplication::closeAllWindows(); });
        form.show();
        result = app.exec();
    }
    // The serial thread runs for the whole life of the window; stop and join
    // it so the process ends cleanly (the bell thread ended with the window,
    // whose player it was).
    StopSerialThread();
    return result;
}
