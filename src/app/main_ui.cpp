// Kestrix64: a serial terminal for small boards. No command-line options.
#include "app/mainwindow_ui.h"
#include "app/quitsignals.h"
#include "options/bell.h"
#include "serial/serialthread.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int result = 0;
    {
        TForm1 form;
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
