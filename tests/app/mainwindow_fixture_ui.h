#pragma once
// A fresh main window for each test, on the offscreen platform, with the
// worker threads stopped so that nothing but the test drains the rings, the
// timers stopped so that the test drives the main tick itself, and message
// boxes recorded instead of shown.
#include "support/screen_fixture.h"

#include "base/clock.h"
#include "app/mainwindow_ui.h"
#include "app/tick.h"
#include "base/flags.h"
#include "colour/palette.h"
#include "input/keyboard.h"
#include "input/paste.h"
#include "interp/escape.h"
#include "interp/gfxlayer.h"
#include "options/bell.h"
#include "options/display.h"
#include "screen/screen.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/rings.h"
#include "serial/serialthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

// Failure messages show a QString as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The design font's family at another size.
inline QFont MonospaceAt(int pixels)
{
    QFont f(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixels);
    return f;
}

class WindowFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        QuietOpacityWarnings();
        UseTestConfigFolder();
        ScreenFixture::SetUp();
        ForgetPorts();
        TakeReport();
        CreateWindow();
    }

    void TearDown() override
    {
        boxes.reset();
        form.reset();
        FreshCore(); // Term() must not outlive the window's terminal
        ScreenFixture::TearDown();
    }

    // A new window with its worker threads stopped, recording message boxes.
    void CreateWindow()
    {
        form = std::make_unique<TMainWindow>();
        UseTerminal(form->terminal);
        StopSerialThread();
        StopBellThread(form->Bell);
        boxes.emplace(); // after the window installed its own boxes
    }

    // Shows the window and lets the first activation happen (from the
    // platform or from here), then stops the timers again and puts the tick
    // back to its start so the test runs it by hand.
    void Activate()
    {
        form->show();
        QCoreApplication::processEvents();
        form->OnApplicationActivate();
        StopTimers();
        form->TickState = TMainTick{};
        form->SetAlphaBlendValue(0);
        form->WindowActive = true;
        // Every run of the tick paints what changed (the spacing of paint
        // cycles has tests of its own).
        form->PaintCycleSpacingMs = 0;
        EmptyRingsUnattended();
        Term().screen.ResetScreen();
    }

    void StopTimers()
    {
        form->MainTick->stop();
        form->PaintTimer->stop();
        form->PasteTimer->stop();
        form->ReportTimer->stop();
    }

    // Runs the main tick's body n times: the event loop counts as idle and
    // the serial thread as alive, so no run is throttled or shown stalled.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            form->TickState.LastIdleTime = NowMs();
            Link.SerialHeartbeat = NowMs();
            form->OnMainTick();
        }
    }

    // Connected as far as every part of the window can tell, without a port.
    static void FakeLink(const std::string& name = "/dev/ttyKX", int baud = 115200)
    {
        Link.PortName = name;
        Link.PortBaud = baud;
        Link.LinkState = LinkOpen;
    }

    static std::string ConfigFolder() { return TestConfigDir().path().toStdString(); }

    std::unique_ptr<TMainWindow> form;
    std::optional<MessageRecorder> boxes;

private:
    static QTemporaryDir& TestConfigDir()
    {
        static QTemporaryDir dir;
        return dir;
    }

    // The settings file is read at creation and written at close: keep both
    // in a folder of the tests, empty at the start of every test.
    static void UseTestConfigFolder()
    {
        ASSERT_TRUE(TestConfigDir().isValid());
        qputenv("XDG_CONFIG_HOME", TestConfigDir().path().toLocal8Bit());
        QDir(TestConfigDir().path()).remove(QStringLiteral("Kestrix64.cfg"));
    }

    // The offscreen platform has no window opacity, size hints, raising or
    // keyboard grabs, and says so at every fade step, resize and popup;
    // everything else still reaches the log.
    static void QuietOpacityWarnings()
    {
        static const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (!text.startsWith(QLatin1String("This plugin does not support")))
                    previous(type, context, text);
            });
    }
};

// The same window, shown and past its first activation.
class ShownWindowFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        Activate();
    }
};
