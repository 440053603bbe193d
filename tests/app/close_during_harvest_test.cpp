// Closing the window while a harvest runs ends the program at once: the event loop returns and
// the process ends without waiting for the job, whose pages never arrive. The program runs as a
// process of its own (close_during_harvest_program.cpp), started before it has any thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_server.h"

extern char** environ;

namespace qm {
namespace {

// Starts the program on a harvest of `pages` pages of `address` ("" leaves the page count box as
// it is) and waits up to 20 s for it to end; its wait status, or nothing when it had to be killed.
std::optional<int> RunProgramUntilItEnds(std::string address, std::string pages) {
    std::string program = CLOSE_DURING_HARVEST_PROGRAM;
    std::vector<char*> argv{program.data(), address.data()};
    if (!pages.empty()) argv.push_back(pages.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return std::nullopt;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == child) return status;
    kill(child, SIGKILL), waitpid(child, &status, 0);
    return std::nullopt;
}

// One page: the job waits for it when the window closes. Twenty pages: several are on their way
// (six at most). Either way the program ends at once, fetchers and all.
TEST(CloseDuringHarvest, ClosingTheWindowEndsTheProgramWithoutWaitingForTheJob) {
    struct Case {
        std::string pages;  // "": the box's own "1"
        int fewestRequests, mostRequests;
    };
    for (const Case& c : {Case{"", 1, 1}, Case{"20", 2, 6}}) {
        std::atomic<int> requests{0};
        test::RawHttpServer silent([&](const std::string&) {
            ++requests;
            return test::RawAnswer{"", /*thenHold=*/true};
        });
        const std::optional<int> status = RunProgramUntilItEnds(silent.Url("/p/thread"), c.pages);
        ASSERT_TRUE(status) << "the program did not end after its window was closed";
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_GE(requests, c.fewestRequests) << c.pages;
        EXPECT_LE(requests, c.mostRequests) << c.pages;
    }
}

}  // namespace
}  // namespace qm
