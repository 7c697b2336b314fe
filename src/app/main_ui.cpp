// Kestrix64: a serial terminal for small boards. One option: --linux-console.
#include "app/mainwindow_ui.h"
#include "app/quitsignals.h"
#include "options/bell.h"
#include "serial/serialthread.h"

#include <QApplication>

#include <cstring>

namespace {
// --linux-console: the terminal acts as a VT220-class terminal for a board
// running Linux (see interp/linuxconsole.h). Every other argument is left to
// Qt, as before.
bool LinuxConsoleAsked(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--linux-console") == 0)
            return true;
    return false;
}
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int result = 0;
    {
        TForm1 form;
        if (LinuxConsoleAsked(argc, argv))
            form.EnableLinuxConsole();
        // A quit signal closes every window, dialogs first, as the user
        // would: the main window's close runs the shutdown.
        CloseOnQuitSignals([] { QApplication::closeAllWindows(); });
        form.show();
        result = app.exec();
    }
    // The worker threads run for the whole life of the window; stop and join
    // them so the process ends cleanly.
    StopSerialThread();
    StopBellThread();
    return result;
}
