#pragma once
// Runs a call that must not block: if it has not returned within the bound,
// the test program stops with a message instead of hanging until the ctest
// timeout.
#include <chrono>
#include <functional>

void MustReturnWithin(std::chrono::seconds bound, const std::function<void()>& call);
