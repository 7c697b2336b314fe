#pragma once
// The two worker threads (serial I/O and bell) run from the window's creation
// with a 4 MiB stack. At exit each is asked to stop after its current pass and
// joined, so the process ends without a running QThread being destroyed.
#include <QThread>
#include <atomic>

// args are handed to the thread's constructor (what it works on).
template <class TThread, class... TArgs>
void StartWorker(QThread*& thread, std::atomic<bool>& stop, TArgs&... args)
{
    if (thread)
        return;
    stop.store(false);
    thread = new TThread(args...);
    thread->setStackSize(4u << 20);
    thread->start();
}

// A worker's body: passes until asked to stop, then answers by clearing the
// request. That answer, read by StopWorker, makes everything the thread did
// visible to the thread that stopped it in a way ThreadSanitizer sees too
// (Qt's own join waits on a futex it cannot follow).
template <class TPass>
void RunUntilStopped(std::atomic<bool>& stop, TPass pass)
{
    while (!stop.load())
        pass();
    stop.store(false, std::memory_order_release);
}

inline void StopWorker(QThread*& thread, std::atomic<bool>& stop)
{
    if (!thread)
        return;
    stop.store(true);
    thread->wait();
    while (stop.load(std::memory_order_acquire))
        QThread::yieldCurrentThread();
    delete thread;
    thread = nullptr;
}
