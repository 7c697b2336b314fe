#pragma once
// The two worker threads (serial I/O and bell) run from the window's creation
// with a 4 MiB stack. At exit each is asked to stop after its current pass and
// joined, so the process ends without a running QThread being destroyed.
#include <QThread>
#include <atomic>

template <class TThread>
void StartWorker(QThread*& thread, std::atomic<bool>& stop)
{
    if (thread)
        return;
    stop.store(false);
    thread = new TThread;
    thread->setStackSize(4u << 20);
    thread->start();
}

inline void StopWorker(QThread*& thread, std::atomic<bool>& stop)
{
    if (!thread)
        return;
    stop.store(true);
    thread->wait();
    delete thread;
    thread = nullptr;
    // The request is answered; a pass run without the thread must not see it.
    stop.store(false);
}
