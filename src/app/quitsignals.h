#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the terminal that started us, a
// logout or a closed terminal) end the program the way closing its window
// does, so the usual shutdown runs and saves the settings. The handler only
// writes to a pipe; the event loop reads it and calls onQuit, where anything
// may be done.
#include <functional>

// Installs the handlers once; false when the pipe or a handler could not be
// set up (the signals then keep their default action).
bool CloseOnQuitSignals(std::function<void()> onQuit);
