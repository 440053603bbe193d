// The per-host gate on its own: the order in which waiting requests of several jobs get their
// places at one host.
#include "harvest/host_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_guard.h"

namespace qm {
namespace {

using std::chrono::milliseconds;

// After a pause every job has nothing in flight, and a job's page asked for again waits behind
// pages it asked for later. E-mail page 8 waits first, then a QQ request, then e-mail page 7 (the
// one answered with Retry-After, asked for again). When the pause ends all three go: the job whose
// oldest waiting request came first goes first with its lowest page, then the job with fewer in
// flight, then the rest.
TEST(HostGate, WaitersOfTwoJobsAllGoAfterAPause) {
    HostGate gate;
    const std::string host = "127.0.0.1:1";
    const std::uint64_t email = gate.NewJob();
    const std::uint64_t qq = gate.NewJob();
    const std::uint64_t other = gate.NewJob();
    // Another job holds every place while the three queue, so none of them goes early.
    std::vector<std::optional<HostGate::Pass>> held(HostGate::kPerHost);
    for (auto& pass : held) pass.emplace(gate.Enter(host, other));

    std::mutex mutex;
    std::vector<std::string> entered;
    std::vector<HostGate::Pass> passes;
    std::vector<std::thread> waiters;
    auto wait = [&](std::uint64_t job, std::int64_t page, std::string name) {
        waiters.emplace_back([&, job, page, name] {
            HostGate::Pass pass = gate.Enter(host, job, page);
            std::lock_guard lock(mutex);
            entered.push_back(name);
            passes.push_back(std::move(pass));  // kept until all have entered
        });
        const std::size_t queued = waiters.size();
        test::WaitOrEndTheProgram([&] { return gate.Waiting(host) == queued; },
                                  std::chrono::seconds(30), "queueing " + name);
    };
    wait(email, 8, "email 8");
    wait(qq, 0, "qq");
    wait(email, 7, "email 7");
    gate.Pause(host, milliseconds(200));
    // One place at a time, so the order the waiters note themselves in is the order they entered
    // (two let in at once could note themselves either way round).
    for (std::size_t i = 0; i < 3; ++i) {
        held[i].reset();
        test::WaitOrEndTheProgram(
            [&] {
                std::lock_guard lock(mutex);
                return entered.size() == i + 1;
            },
            std::chrono::seconds(30), "waiter " + std::to_string(i + 1) + " of three");
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(entered, (std::vector<std::string>{"email 7", "qq", "email 8"}));
    EXPECT_EQ(gate.Waiting(host), 0u);
}

}  // namespace
}  // namespace qm
