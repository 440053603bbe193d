// ResultList under concurrent use, as the window sees it: job threads append while others read,
// delete and take change notices. No row is lost or torn, and appends from different threads
// never mix inside one row. Plain C++ only, so it runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harvest/result_list.h"

namespace qm {
namespace {

constexpr int kAppenders = 4;
constexpr int kRowsEach = 4000;
constexpr int kMaxDeletions = 1500;

// "t<thread>:<seq>:" followed by 60 bytes that both numbers determine, so a row that is cut short
// or mixed with another one does not parse.
std::string RowFor(int thread, int seq) {
    std::string row = "t" + std::to_string(thread) + ":" + std::to_string(seq) + ":";
    for (int k = 0; k < 60; ++k) row += static_cast<char>('a' + (thread * 7 + seq + k) % 26);
    return row;
}

struct RowId {
    int thread;
    int seq;
};

std::optional<RowId> ParseRow(const std::string& row) {
    int thread = -1;
    int seq = -1;
    if (std::sscanf(row.c_str(), "t%d:%d:", &thread, &seq) != 2) return std::nullopt;
    if (thread < 0 || thread >= kAppenders || seq < 0 || seq >= kRowsEach) return std::nullopt;
    if (row != RowFor(thread, seq)) return std::nullopt;
    return RowId{thread, seq};
}

TEST(ResultListConcurrencyTest, AppendsReadsDeletesAndNoticesLoseAndTearNothing) {
    ResultList list;
    std::atomic<bool> noticePending{false};
    std::atomic<int> notices{0};
    list.SetChangeListener([&] {
        noticePending = true;
        ++notices;
    });
    list.TakeChanges();

    std::atomic<int> appendersLeft{kAppenders};
    std::atomic<int> tornReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kAppenders; ++t) {
        threads.emplace_back([&, t] {
            for (int seq = 0; seq < kRowsEach; ++seq) list.AppendRow(RowFor(t, seq));
            --appendersLeft;
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            unsigned step = 17 + r;
            while (appendersLeft > 0) {
                const int count = list.RowCount();
                if (count == 0) continue;
                step = step * 1103515245u + 12345u;
                const Text row = list.RowText(static_cast<int>(step % count));
                if (!row.empty() && !ParseRow(row)) ++tornReads;  // empty: deleted meanwhile
            }
        });
    }
    // The deleter removes a few rows at a time and records which: the choice is made under the
    // same lock hold as the deletion.
    std::vector<Text> deleted;
    threads.emplace_back([&] {
        unsigned step = 29;
        while (appendersLeft > 0 && static_cast<int>(deleted.size()) < kMaxDeletions) {
            list.DeleteUnkept([&](const ResultList::Rows& rows) {
                std::vector<bool> keep(rows.size(), true);
                for (int k = 0; k < 10 && !rows.empty(); ++k) {
                    step = step * 1103515245u + 12345u;
                    const std::size_t victim = step % rows.size();
                    if (!keep[victim]) continue;
                    keep[victim] = false;
                    deleted.emplace_back(rows[victim].View());
                }
                return keep;
            });
            std::this_thread::yield();
        }
    });
    // The window's side: takes the changes whenever a notice arrives.
    std::atomic<bool> finished{false};
    ResultList::Changes lastTaken;
    threads.emplace_back([&] {
        while (!finished) {
            if (noticePending.exchange(false)) lastTaken = list.TakeChanges();
            std::this_thread::yield();
        }
    });

    for (std::size_t k = 0; k + 1 < threads.size(); ++k) threads[k].join();
    finished = true;
    threads.back().join();

    EXPECT_EQ(tornReads, 0);
    EXPECT_GT(notices, 0);
    // Every change since the last TakeChanges has been announced.
    if (!noticePending) {
        EXPECT_EQ(lastTaken.rowCount, list.RowCount());
    }

    // Every appended row is either still in the list or was deleted, exactly once, and each
    // thread's rows stay in the order it appended them.
    std::map<std::pair<int, int>, int> seen;
    std::vector<int> lastSeq(kAppenders, -1);
    for (int k = 0; k < list.RowCount(); ++k) {
        const std::optional<RowId> id = ParseRow(list.RowText(k));
        ASSERT_TRUE(id) << "row " << k << ": " << list.RowText(k);
        EXPECT_GT(id->seq, lastSeq[id->thread]) << "row " << k;
        lastSeq[id->thread] = id->seq;
        ++seen[{id->thread, id->seq}];
    }
    for (const Text& row : deleted) {
        const std::optional<RowId> id = ParseRow(row);
        ASSERT_TRUE(id) << row;
        ++seen[{id->thread, id->seq}];
    }
    EXPECT_EQ(list.RowCount() + static_cast<int>(deleted.size()), kAppenders * kRowsEach);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kAppenders * kRowsEach));
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& e) { return e.second == 1; }));
}

// Two watchers (the window's view and a removal) watch and copy the rows at once, under a shared
// hold, while other threads append, rewrite and delete rows. Whenever two copies made under one
// generation both succeed, they are equal: no watcher's rows change unnoticed.
TEST(ResultListConcurrencyTest, EachWatcherSeesItsRowsUnchangedWhileTheGenerationHolds) {
    ResultList list;
    for (int seq = 0; seq < 500; ++seq) list.AppendRow(RowFor(0, seq));
    std::atomic<bool> changing{true};
    std::vector<std::thread> changers;
    changers.emplace_back([&] {
        for (int seq = 500; seq < kRowsEach; ++seq) list.AppendRow(RowFor(0, seq));
    });
    changers.emplace_back([&] {
        unsigned step = 7;
        for (int k = 0; k < kMaxDeletions; ++k) {
            step = step * 1103515245u + 12345u;
            const int count = list.RowCount();
            if (count == 0) continue;
            if (k % 2 == 0) {
                list.DeleteRow(static_cast<int>(step % count));
            } else {
                list.SetRowText(static_cast<int>(step % count), 0, RowFor(1, k));
            }
            std::this_thread::yield();
        }
    });
    // Copies rows [0, count) in small pieces, so that changes can come in between; false when
    // the generation moved.
    const auto copy = [&list](const ResultList::Watch& watch, std::vector<Text>& out) {
        out.clear();
        for (int first = 0; first < watch.rowCount; first += 64) {
            const int count = std::min(64, watch.rowCount - first);
            if (!list.CopyRows(watch.generation, first, count, out)) return false;
        }
        return true;
    };
    std::atomic<int> mismatches{0};
    std::atomic<int> checked{0};
    std::vector<std::thread> watchers;
    for (int w = 0; w < 2; ++w) {
        watchers.emplace_back([&] {
            std::vector<Text> first, second;
            do {
                const ResultList::Watch watch = list.WatchRows();
                if (!copy(watch, first)) continue;
                std::this_thread::yield();
                if (!copy(watch, second)) continue;
                ++checked;
                if (first != second || static_cast<int>(first.size()) != watch.rowCount)
                    ++mismatches;
            } while (changing);
        });
    }
    for (std::thread& changer : changers) changer.join();
    changing = false;
    for (std::thread& watcher : watchers) watcher.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace qm
