// Waiting for work on other threads without stalling the suite when the work hangs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>

namespace qm::test {

// Waits until done() holds, looking every 10 ms, for at most `limit` (far more than the work
// needs). Work still not done by then has hung: its threads can never be joined, so the test
// program records the failure and ends at once instead of waiting for ever.
inline void WaitOrEndTheProgram(const std::function<bool()>& done, std::chrono::seconds limit,
                                std::string_view what) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << what << " did not end within " << limit.count() << " s";
            std::fflush(stdout);
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace qm::test
