// ThreadSlot: one value per thread, made on first use and destroyed as its thread ends, on many
// threads ending together. (With mingw-w64 a thread_local object with a destructor crashed
// the ending thread; these threads end the same way.)
#include "text/thread_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "thread_gate.h"

namespace qm {
namespace {

// Counts the values made and destroyed; each holds memory of its own, as the real ones do.
struct Counted {
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> destroyed{0};
    Counted() { ++made; }
    ~Counted() { ++destroyed; }
    std::vector<int> memory = std::vector<int>(1024, 7);
};

// A second kind, kept in a slot of its own.
struct Other {
    static inline std::atomic<int> destroyed{0};
    ~Other() { ++destroyed; }
};

ThreadSlot<Counted>& CountedSlot() {
    static ThreadSlot<Counted> slot;
    return slot;
}

ThreadSlot<Other>& OtherSlot() {
    static ThreadSlot<Other> slot;
    return slot;
}

TEST(ThreadSlot, EachThreadKeepsItsOwnValueUntilItEnds) {
    Counted::made = 0;
    Counted::destroyed = 0;
    Other::destroyed = 0;
    constexpr int kThreads = 64;
    std::vector<const Counted*> seen(kThreads);
    test::ThreadGate allHaveTheirs(kThreads);  // so that all values are alive at once
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen, &allHaveTheirs] {
            Counted* const first = CountedSlot().Get();
            seen[t] = first;
            allHaveTheirs.ArriveAndWait();
            if (first == nullptr) return;           // seen below
            EXPECT_EQ(CountedSlot().Get(), first);  // the same value on every call
            EXPECT_EQ(first->memory.size(), 1024u);
            if (t % 2 == 0) {
                EXPECT_NE(OtherSlot().Get(), nullptr);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Counted::made, kThreads);
    EXPECT_EQ(Counted::destroyed, kThreads);  // each as its thread ended, before join returned
    EXPECT_EQ(Other::destroyed, kThreads / 2);
    // Alive at once, the values were all different and none was missing.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), nullptr), 0);
    EXPECT_EQ(std::set<const Counted*>(seen.begin(), seen.end()).size(), std::size_t{kThreads});
}

TEST(ThreadSlot, AThreadThatNeverAsksMakesNoValue) {
    Counted::made = 0;
    Counted::destroyed = 0;
    std::thread([] {}).join();
    std::thread([] { (void)OtherSlot().Get(); }).join();
    EXPECT_EQ(Counted::made, 0);
    EXPECT_EQ(Counted::destroyed, 0);
}

// Rounds of threads that start, take their values and end at once, as harvest jobs' fetchers
// do; a value destroyed late or twice, or storage freed under it, shows here.
TEST(ThreadSlot, ManyRoundsOfThreadsEndingTogether) {
    Counted::made = 0;
    Counted::destroyed = 0;
    constexpr int kRounds = 20;
    constexpr int kThreads = 16;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([] {
                (void)CountedSlot().Get();
                (void)OtherSlot().Get();
            });
        }
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(Counted::destroyed, (round + 1) * kThreads) << "round " << round;
    }
    EXPECT_EQ(Counted::made, kRounds * kThreads);
}

}  // namespace
}  // namespace qm
