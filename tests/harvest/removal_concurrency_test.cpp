// RemoveDuplicates while other threads append to, clear and rewrite the list.
//
// Whatever the interleaving, the list must end as "the removal applied to the rows of one
// consistent snapshot, plus every row appended behind it": rows only ever leave through the
// removal's rule, no row that a job appended is lost, and no duplicate is left among the rows the
// removal saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harvest/removal.h"
#include "list_helpers.h"

namespace qm {
namespace {

std::vector<Text> Concat(std::vector<Text> a, const std::vector<Text>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows over `distinct` texts, so that about rows - distinct of them are duplicates.
std::vector<Text> RowsWithDuplicates(std::mt19937& random, int rows, int distinct) {
    std::vector<Text> texts;
    for (int k = 0; k < rows; ++k)
        texts.push_back("u" + std::to_string(random() % distinct) + "@example.com");
    return texts;
}

// True when final == KeptRows(base[0, m)) + base[m, end) + markers for some m >= seenAtLeast: the
// removal saw the first m rows of `base` and nothing it did not see was touched. `markers` are
// unique rows appended last; whether the removal saw some of them does not change the outcome.
bool IsRemovalOfOneSnapshot(std::vector<Text> final, const std::vector<Text>& base,
                            std::size_t seenAtLeast, const std::vector<Text>& markers) {
    if (final.size() < markers.size() ||
        !std::equal(markers.begin(), markers.end(), final.end() - markers.size()))
        return false;
    final.resize(final.size() - markers.size());
    for (std::size_t m = seenAtLeast; m <= base.size(); ++m) {
        const std::vector<Text> seen(base.begin(), base.begin() + m);
        const std::vector<Text> unseen(base.begin() + m, base.end());
        if (final == Concat(KeptRows(seen), unseen)) return true;
    }
    return false;
}

// Runs RemoveDuplicates on one thread while `other` runs on another; `other` is told through
// `removalDone` when the removal has returned.
template <typename Other>
void RemoveWhile(ResultList& list, Other other) {
    std::atomic<bool> removalDone{false};
    std::thread racer([&] { other(removalDone); });
    RemoveDuplicates(list, 0);
    removalDone.store(true);
    racer.join();
}

// Unique rows appended during the removal all stay, behind the rows the removal kept.
TEST(RemovalConcurrency, RowsAppendedMeanwhileAreKept) {
    std::mt19937 random(1);
    for (int round = 0; round < 3; ++round) {
        // more rows than one snapshot chunk
        const std::vector<Text> initial = RowsWithDuplicates(random, 70000, 30000);
        ResultList list;
        for (const Text& row : initial) list.AppendRow(row);
        std::vector<Text> appended;
        RemoveWhile(list, [&](const std::atomic<bool>& removalDone) {
            for (int k = 0; k < 100000 && !(removalDone.load() && k >= 100); ++k) {
                appended.push_back("new" + std::to_string(k) + "@example.com");
                list.AppendRow(appended.back());
            }
        });
        ASSERT_EQ(AllRows(list), Concat(KeptRows(initial), appended)) << "round " << round;
    }
}

// Copies of texts already in the list, appended meanwhile: those the removal saw take part in
// it, those it did not see stay.
TEST(RemovalConcurrency, DuplicatesAppendedMeanwhileStayUnlessTheRemovalSawThem) {
    std::mt19937 random(2);
    for (int round = 0; round < 8; ++round) {
        const std::vector<Text> initial = RowsWithDuplicates(random, 8000, 3000);
        const std::vector<Text> copies = RowsWithDuplicates(random, 100, 3000);
        ResultList list;
        for (const Text& row : initial) list.AppendRow(row);
        std::vector<Text> markers;
        const auto delay = std::chrono::microseconds(random() % 1500);
        RemoveWhile(list, [&](const std::atomic<bool>& removalDone) {
            std::this_thread::sleep_for(delay);
            for (const Text& row : copies) {
                list.AppendRow(row);
                std::this_thread::yield();
            }
            for (int k = 0; k < 100000 && !removalDone.load(); ++k) {
                markers.push_back("marker" + std::to_string(k));
                list.AppendRow(markers.back());
            }
        });
        const std::vector<Text> final = AllRows(list);
        ASSERT_TRUE(IsRemovalOfOneSnapshot(final, Concat(initial, copies), initial.size(), markers))
            << "round " << round;
    }
}

// A harvest that starts meanwhile empties the list and fills it again: the removal then works on
// the new rows only, or leaves them alone.
TEST(RemovalConcurrency, AClearMeanwhileLeavesOnlyTheNewRowsRemovedOrUntouched) {
    std::mt19937 random(3);
    for (int round = 0; round < 6; ++round) {
        // Long enough to compute that the new rows may outnumber the old ones before it ends.
        ResultList list;
        for (const Text& row : RowsWithDuplicates(random, 60000, 25000)) list.AppendRow(row);
        const std::vector<Text> refill = RowsWithDuplicates(random, 200, 60);
        std::vector<Text> markers;
        const auto delay = std::chrono::microseconds(random() % 3000);
        RemoveWhile(list, [&](const std::atomic<bool>& removalDone) {
            std::this_thread::sleep_for(delay);
            list.DeleteAllRows();
            for (const Text& row : refill) list.AppendRow(row);
            for (int k = 0; k < 100000 && !removalDone.load(); ++k) {
                markers.push_back("marker" + std::to_string(k));
                list.AppendRow(markers.back());
            }
        });
        ASSERT_TRUE(IsRemovalOfOneSnapshot(AllRows(list), refill, 0, markers)) << "round " << round;
    }
}

// Rows rewritten all the time (here with the same text) defeat every snapshot: the removal must
// still end, with the exact result.
TEST(RemovalConcurrency, ConstantRewritesStillGiveTheExactResult) {
    std::mt19937 random(4);
    const std::vector<Text> initial = RowsWithDuplicates(random, 30000, 10000);
    ResultList list;
    for (const Text& row : initial) list.AppendRow(row);
    RemoveWhile(list, [&](const std::atomic<bool>& removalDone) {
        while (!removalDone.load()) list.SetRowText(0, 0, initial[0]);
    });
    EXPECT_EQ(AllRows(list), KeptRows(initial));
}

}  // namespace
}  // namespace qm
