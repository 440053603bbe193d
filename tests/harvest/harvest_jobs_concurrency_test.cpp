// Two e-mail jobs at once against one host: each fetches its pages over connections of its own
// (one per page in flight), never one that the other job is using, and each gets exactly its own
// pages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "harvest/harvest_jobs.h"
#include "list_helpers.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

constexpr int kPages = 3;

// "/a?pn=2" -> "a"
std::string JobOf(const std::string& request) { return test::RequestTarget(request).substr(1, 1); }

// One job with a window and a list of its own, started on a thread of its own.
struct Job {
    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, "."};

    void Start(const std::string& address) {
        window.SetEditBox(EditBox::Address, address);
        window.SetEditBox(EditBox::PageCount, std::to_string(kPages));
        StartEmailJob(context);
    }
};

TEST(HarvestJobsAtOnce, NeverShareAConnectionAndGetTheirOwnPages) {
    // The server answers no first page until both jobs have asked for theirs, so the two jobs are
    // surely fetching at the same time.
    std::mutex mutex;
    std::condition_variable bothAsked;
    std::set<std::string> firstPagesAsked;
    RawHttpServer server([&](const std::string& request) {
        const std::string target = test::RequestTarget(request);
        if (target.ends_with("?pn=1")) {
            std::unique_lock lock(mutex);
            firstPagesAsked.insert(JobOf(request));
            bothAsked.notify_all();
            bothAsked.wait(lock, [&] { return firstPagesAsked.size() == 2; });
        }
        const std::string page = "<p>" + JobOf(request) + target.substr(target.size() - 1) +
                                 "@example.com</p>" + std::string(20000, ' ');
        return RawAnswer{.bytes = test::OkResponse(page), .keepOpen = true};
    });

    Job a, b;
    a.Start(server.Url("/a"));
    b.Start(server.Url("/b"));
    a.window.JoinThreads();
    b.window.JoinThreads();

    EXPECT_EQ(AllRows(a.results),
              (std::vector<Text>{"a1@example.com", "a2@example.com", "a3@example.com"}));
    EXPECT_EQ(AllRows(b.results),
              (std::vector<Text>{"b1@example.com", "b2@example.com", "b3@example.com"}));
    std::map<int, std::set<std::string>> jobsPerPort;
    for (const test::RawRequest& request : server.RequestsWithPorts()) {
        jobsPerPort[request.clientPort].insert(JobOf(request.bytes));
    }
    EXPECT_EQ(server.Requests().size(), 2u * kPages);
    for (const auto& [port, jobs] : jobsPerPort) EXPECT_EQ(jobs.size(), 1u) << port;
}

}  // namespace
}  // namespace qm
