// The fetch-ahead machinery on its own, with a fetch function that plays the server: pages of
// mixed sizes finishing in random order. Whatever the order, pages are handed over in page order
// and whole, at most six requests are on their way, and the pages ahead of the one taken never
// hold more than the bound. A throw fails one page, and a job that stops taking pages is not
// waited for.
#include "harvest/fetch_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "support/hang_guard.h"

namespace qm {
namespace {

constexpr std::size_t kPageLimit = 8 << 20;

// "/t?pn=12" -> 12
std::int64_t PageOf(const Text& address) {
    return std::stoll(address.substr(address.find('=') + 1));
}

// Plays the server and keeps the books the test checks against.
class FakeServer {
  public:
    explicit FakeServer(std::vector<std::size_t> sizes) : sizes_(std::move(sizes)) {}

    PageResponse Fetch(const Text& address, std::size_t bodyLimit) {
        const std::int64_t page = PageOf(address);
        std::uint32_t pause;
        {
            std::lock_guard lock(mutex_);
            limits_.emplace(page, bodyLimit);
            mostAtOnce_ = std::max(mostAtOnce_, static_cast<int>(limits_.size()));
            ++requests_[page];
            pause = std::uniform_int_distribution<std::uint32_t>(2000, 8000)(random_);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        const std::size_t size = sizes_.at(static_cast<std::size_t>(page - 1));
        PageResponse response{.body = Bytes(std::min(size, bodyLimit), Mark(page)),
                              .opened = true,
                              .cutAtLimit = size > bodyLimit};
        std::lock_guard lock(mutex_);
        limits_.erase(limits_.find(page));
        if (!response.cutAtLimit) arrived_[page] = size;
        return response;
    }

    // Taken page `taken`: the bytes the pages behind it hold or may still take: the limits of
    // their requests on the way and half as much again (a growing buffer doubles), and the bodies
    // that arrived whole. (The bound also keeps room for decoders, which these pages have none of.)
    std::size_t AheadOf(std::int64_t taken) {
        std::lock_guard lock(mutex_);
        arrived_.erase(taken);
        std::size_t ahead = 0;
        for (const auto& [page, limit] : limits_)
            if (page > taken) ahead += limit + limit / 2;
        for (const auto& [page, size] : arrived_)
            if (page > taken) ahead += size;
        return ahead;
    }

    int MostAtOnce() {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }
    std::map<std::int64_t, int> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    static std::uint8_t Mark(std::int64_t page) { return static_cast<std::uint8_t>(page); }

  private:
    const std::vector<std::size_t> sizes_;
    std::mutex mutex_;
    std::mt19937 random_{7};
    std::multimap<std::int64_t, std::size_t> limits_;  // requests on their way
    std::map<std::int64_t, std::size_t> arrived_;      // whole bodies not yet taken
    std::map<std::int64_t, int> requests_;
    int mostAtOnce_ = 0;
};

// Mostly forum-sized pages, a run of big ones (3 to 4 MiB: more than a share of the bound, less
// than the page limit) in the middle, small ones again behind them. With 8 MiB ahead a big page
// fits the whole bound: after the first, pages ahead come one at a time, and a page cut at its
// share is asked for once more. With 4 MiB it does not: a page may be cut at its share and then
// at the whole bound, and after that the job fetches nothing ahead.
TEST(FetchAhead, HandsOverWholePagesInOrderWithinTheBound) {
    std::vector<std::size_t> sizes;
    std::mt19937 random(11);
    for (int page = 1; page <= 60; ++page) {
        const bool big = page >= 20 && page < 30;
        sizes.push_back(big ? (3 << 20) + random() % (1 << 20) : 50'000 + random() % 200'000);
    }
    struct Case {
        std::size_t bound;
        int mostRequestsOfAPage;
    };
    for (const Case& c : {Case{8 << 20, 2}, Case{4 << 20, 3}}) {
        FakeServer server(sizes);
        HostGate gate;
        {
            FetchAhead ahead(
                static_cast<std::int64_t>(sizes.size()),
                [](std::int64_t page) { return "http://127.0.0.1:1/t?pn=" + std::to_string(page); },
                [&server](const Text& address, std::size_t limit) {
                    return server.Fetch(address, limit);
                },
                gate, {.aheadBytes = c.bound, .pageBytes = kPageLimit});
            for (std::int64_t page = 1; page <= static_cast<std::int64_t>(sizes.size()); ++page) {
                const PageResponse taken = ahead.Take(page);
                ASSERT_EQ(taken.body.size(), sizes[static_cast<std::size_t>(page - 1)]) << page;
                ASSERT_EQ(taken.body.front(), FakeServer::Mark(page)) << page;
                EXPECT_LE(server.AheadOf(page), c.bound) << page;
                // The job searching: the fetchers run ahead meanwhile.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        // Pages on their way side by side, never more than the fetchers (how many at once
        // depends on the machine's pace; the network tests count them at a server).
        EXPECT_GE(server.MostAtOnce(), 2);
        EXPECT_LE(server.MostAtOnce(), 6);
        int most = 0;
        for (const auto& [page, requests] : server.Requests()) most = std::max(most, requests);
        EXPECT_GE(most, 2) << c.bound;  // big pages ahead were cut at their share
        EXPECT_LE(most, c.mostRequestsOfAPage) << c.bound;
    }
}

Text AddressOf(std::int64_t page) { return "http://127.0.0.1:1/t?pn=" + std::to_string(page); }

// A throw while a page is fetched, in reading its address (page 5) or in the fetch itself (page 3,
// each time it is asked for): that page is handed over as failed, with nothing to search, and the
// others whole and in order.
TEST(FetchAhead, AThrowFailsItsPageOnly) {
    constexpr std::int64_t kPages = 12;
    FakeServer server(std::vector<std::size_t>(kPages, 10'000));
    HostGate gate;
    FetchAhead ahead(
        kPages,
        [](std::int64_t page) {
            if (page == 5) throw std::bad_alloc();
            return AddressOf(page);
        },
        [&server](const Text& address, std::size_t limit) {
            if (PageOf(address) == 3) throw std::bad_alloc();
            return server.Fetch(address, limit);
        },
        gate, {.aheadBytes = 8 << 20, .pageBytes = kPageLimit});
    for (std::int64_t page = 1; page <= kPages; ++page) {
        const PageResponse taken = ahead.Take(page);
        const bool failed = page == 3 || page == 5;
        EXPECT_EQ(taken.opened, !failed) << page;
        EXPECT_EQ(taken.body.size(), failed ? 0u : 10'000u) << page;
    }
}

// The job stops taking pages after the second (a throw on its thread), while the fetchers wait
// for room behind pages it never takes: the fetch-ahead still ends, and asks for nothing more.
TEST(FetchAhead, AJobThatStopsTakingIsNotWaitedFor) {
    constexpr std::int64_t kPages = 100;
    FakeServer server(std::vector<std::size_t>(kPages, 200'000));
    HostGate gate;
    std::atomic<bool> ended{false};
    std::thread job([&] {
        {
            FetchAhead ahead(kPages, AddressOf,
                             [&server](const Text& address, std::size_t limit) {
                                 return server.Fetch(address, limit);
                             },
                             gate, {.aheadBytes = 2 << 20, .pageBytes = kPageLimit});
            ahead.Take(1);
            ahead.Take(2);
            // Time for the fetchers to fill the room ahead and wait for more.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ended = true;
    });
    test::WaitOrEndTheProgram([&] { return ended.load(); }, std::chrono::seconds(60),
                              "the fetch-ahead of a job that stopped taking pages");
    job.join();
    EXPECT_LT(server.Requests().size(), 20u);
}

}  // namespace
}  // namespace qm
