/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop. The handler writes the signal
 * number as one byte into a non-blocking pipe, and a notifier on the pipe's read end drains it and
 * then calls the stored callback.
 */
#include "app/quitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int QuitPipe[2] = {-1, -1};
std::function<void()> OnQuit;

void WriteSignal(int number)
{
    // write may change errno, and the interrupted code may be reading it.
    const int saved = errno;
    const char b = char(number);
    // A full pipe already holds a request to quit: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(QuitPipe[1], &b, 1);
    errno = saved;
}

void ReadSignals()
{
    char buf[16];
    // The non-blocking read end ends this loop once the pipe is empty, so several queued signals
    // give a single call.
    while (::read(QuitPipe[0], buf, sizeof buf) > 0) {
    }
    if (OnQuit)
        OnQuit();
}
}

bool CloseOnQuitSignals(std::function<void()> onQuit)
{
    OnQuit = std::move(onQuit);
    // A second call only replaces the callback.
    if (QuitPipe[0] >= 0)
        return true;
    if (::pipe2(QuitPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    auto* notifier = new QSocketNotifier(QuitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { ReadSignals(); });
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ok = ::sigaction(number, &action, nullptr) == 0 && ok;
    return ok;
}
