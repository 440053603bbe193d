// The easy handles each thread keeps: one per thread and kind, kept for the thread's later
// requests, and cleaned up as the thread ends, on many threads ending together. (With mingw-w64
// a thread_local holder crashed the ending thread; these threads end the same way.)
#include "net/curl_session.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "text/thread_gate.h"

namespace qm {
namespace {

struct ThreadHandles {
    void* withStore = nullptr;
    void* withoutStore = nullptr;
};

// The handles of `threads` threads that hold them all at once, then end.
std::vector<ThreadHandles> HandlesOfThreadsAliveTogether(int threads) {
    std::vector<ThreadHandles> seen(static_cast<std::size_t>(threads));
    test::ThreadGate allHaveTheirs(threads);
    std::vector<std::thread> running;
    for (ThreadHandles& mine : seen) {
        running.emplace_back([&mine, &allHaveTheirs] {
            mine.withStore = ThreadCurlHandle(true);
            mine.withoutStore = ThreadCurlHandle(false);
            allHaveTheirs.ArriveAndWait();
            // Kept: the same handles on the thread's later calls.
            EXPECT_EQ(ThreadCurlHandle(true), mine.withStore);
            EXPECT_EQ(ThreadCurlHandle(false), mine.withoutStore);
        });
    }
    for (std::thread& thread : running) thread.join();
    return seen;
}

TEST(ThreadCurlHandle, OneHandlePerThreadAndKindKeptUntilTheThreadEnds) {
    ASSERT_EQ(CookieStoreProblem(), "");
    constexpr int kThreads = 8;
    const std::vector<ThreadHandles> seen = HandlesOfThreadsAliveTogether(kThreads);
    std::set<void*> distinct;
    for (const ThreadHandles& handles : seen) {
        EXPECT_NE(handles.withStore, nullptr);
        EXPECT_NE(handles.withoutStore, nullptr);
        distinct.insert(handles.withStore);
        distinct.insert(handles.withoutStore);
    }
    EXPECT_EQ(distinct.size(), std::size_t{2 * kThreads});
}

// Rounds of fetching threads that take their handles and end at once, as a harvest job's do.
TEST(ThreadCurlHandle, ManyRoundsOfThreadsEndingTogether) {
    for (int round = 0; round < 25; ++round) {
        for (const ThreadHandles& handles : HandlesOfThreadsAliveTogether(4)) {
            ASSERT_NE(handles.withStore, nullptr) << "round " << round;
            ASSERT_NE(handles.withoutStore, nullptr) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace qm
