/*
 * Runs the call on the caller's thread while a watchdog thread waits up to the bound on a
 * condition variable; only the flag set after the call returns lets the watchdog finish without
 * aborting the process.
 */
#include "support/deadline.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

void MustReturnWithin(std::chrono::seconds bound, const std::function<void()>& call)
{
    std::mutex m;
    std::condition_variable done;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(m);
        if (!done.wait_for(hold, bound, [&] { return returned; })) {
            std::fprintf(stderr, "a call that must not block did not return within %lld s\n",
                         static_cast<long long>(bound.count()));
            std::abort();
        }
    });
    call();
    {
        // The flag is set under the mutex so the watchdog's predicate cannot miss it between
        // checking and waiting.
        std::lock_guard<std::mutex> hold(m);
        returned = true;
    }
    done.notify_one();
    watchdog.join();
}
