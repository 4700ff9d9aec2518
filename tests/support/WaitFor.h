#pragma once

#include <chrono>
#include <thread>

namespace quor::test {

// Polls `cond` every few milliseconds until it holds or `limitMs` (real time) passed; returns
// whether it holds. For conditions that threads of the code under test make true.
template <typename Fn>
bool WaitFor(Fn cond, int limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

}  // namespace quor::test
