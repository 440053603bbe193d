// Closing the window while a harvest runs ends the program at once: the event loop returns and
// the process ends without waiting for the job, whose page never arrives. The program runs as a
// process of its own (close_during_harvest_program.cpp), started before it has any thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/test_server.h"

extern char** environ;

namespace qm {
namespace {

TEST(CloseDuringHarvest, ClosingTheWindowEndsTheProgramWithoutWaitingForTheJob) {
    std::atomic<int> requests{0};
    test::RawHttpServer silent([&](const std::string&) {
        ++requests;
        return test::RawAnswer{"", /*thenHold=*/true};
    });

    std::string program = CLOSE_DURING_HARVEST_PROGRAM;
    std::string address = silent.Url("/p/thread");
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0) << program;

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    ASSERT_EQ(ended, child) << "the program did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(requests, 1);  // the job was waiting for its page when the window closed
}

}  // namespace
}  // namespace qm
