// DuplicateRowsToKeep against a literal transcription of the pass-by-pass removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "harvest/removal.h"

namespace qm {
namespace {

// The common form to which Fast and PassOracle both bring their results, so that tests can compare
// them. The passes include the final one that deletes nothing, so an empty list still counts 1.
struct Removed {
    std::vector<int> remaining;  // original indexes of the rows that remain, in list order
    int passes = 0;
};

// The removal exactly as described: positions from 1, every text read at the moment of the
// comparison, N read once per pass, M once per i, deleted positions skipped. Quadratic per pass;
// only for small lists.
Removed PassOracle(const std::vector<Text>& texts) {
    // The origin travels with the text because each erase shifts the positions behind it, while
    // the result is given in indexes of the input.
    struct Row {
        Text text;
        int origin;
    };
    std::vector<Row> list;
    for (int k = 0; k < static_cast<int>(texts.size()); ++k) list.push_back({texts[k], k});
    const auto count = [&] { return static_cast<int>(list.size()); };
    Removed result;
    bool changed = true;
    // Each pass that sets changed has erased at least one row, so the loop ends. The last pass
    // compares every pair without a match, which proves that no two equal rows remain.
    while (changed) {
        ++result.passes;
        changed = false;
        const int n = count();
        for (int i = 1; i <= n; ++i) {
            const int m = count();
            for (int j = 1; j <= m; ++j) {
                if (j == i) continue;
                // An erase in this scan makes m, and perhaps n, larger than the list. Without this
                // check the reads below would run past its end.
                if (i > count() || j > count()) continue;
                if (list[i - 1].text == list[j - 1].text) {
                    // After an erase j still moves on, so the row that slides into position j is
                    // not compared in this scan. An erase before i also moves the next row into
                    // position i. With AAAA, i=1 erases rows 2 and 4, then i=2 erases row 1, and
                    // row 3 remains. With AAAAA the first pass leaves rows 3 and 5, the second
                    // erases row 5, and the third finds nothing.
                    list.erase(list.begin() + (j - 1));
                    changed = true;
                }
            }
        }
    }
    for (const Row& row : list) result.remaining.push_back(row.origin);
    return result;
}

// Turns the keep flags, one for each input row, into the ascending list of indexes that PassOracle
// also returns.
Removed Fast(const std::vector<Text>& texts) {
    const RemovalOutcome outcome = DuplicateRowsToKeep(texts);
    Removed result;
    result.passes = outcome.passes;
    for (int k = 0; k < static_cast<int>(outcome.keep.size()); ++k)
        if (outcome.keep[k]) result.remaining.push_back(k);
    return result;
}

std::vector<Text> Letters(const std::string& letters) {
    std::vector<Text> texts;
    for (char c : letters) texts.emplace_back(1, c);
    return texts;
}

// One row of the table. The letters in before also become the test's name, so they must be
// alphanumeric and differ from case to case.
struct WorkedCase {
    std::string before;
    std::vector<int> remaining;  // positions counted from 1, before the removal
    int passes;
};

void PrintTo(const WorkedCase& c, std::ostream* os) { *os << '"' << c.before << '"'; }

class WorkedResults : public testing::TestWithParam<WorkedCase> {};

// Checks the oracle as well as the fast version against fixed results, so the random tests below
// do not rest on the oracle alone. The table counts from 1 and the results from 0, hence the
// subtraction.
TEST_P(WorkedResults, RemainingRowsAndPassesMatchTheTable) {
    const WorkedCase& c = GetParam();
    std::vector<int> expected;
    for (int position : c.remaining) expected.push_back(position - 1);
    for (const Removed& got : {Fast(Letters(c.before)), PassOracle(Letters(c.before))}) {
        EXPECT_EQ(got.remaining, expected);
        EXPECT_EQ(got.passes, c.passes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedResults,
                         testing::Values(WorkedCase{"ABA", {1, 2}, 2}, WorkedCase{"AAB", {1, 3}, 2},
                                         WorkedCase{"BAB", {1, 2}, 2}, WorkedCase{"AAAA", {3}, 2},
                                         WorkedCase{"AAAAA", {3}, 3},
                                         WorkedCase{"CBABCB", {1, 3, 6}, 2},
                                         WorkedCase{"ABCABC", {1, 2, 3}, 2},
                                         // edge cases: nothing to compare, nothing equal
                                         WorkedCase{"", {}, 1}, WorkedCase{"A", {1}, 1},
                                         WorkedCase{"ABCD", {1, 2, 3, 4}, 1}),
                         [](const testing::TestParamInfo<WorkedCase>& info) {
                             // GoogleTest does not accept an empty test name, so the empty list
                             // needs one of its own.
                             return info.param.before.empty() ? "Empty" : info.param.before;
                         });

// Thousands of random small lists over few distinct texts, so that runs, interleavings and the
// moving X of a scan all occur often.
TEST(DuplicateRowsToKeep, EqualsThePassAlgorithmOnRandomLists) {
    // The fixed seed gives the same lists on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    const std::vector<Text> alphabet = {"a", "b", "c", "d", "", "A", "ab"};
    int checked = 0;
    for (int round = 0; round < 6000; ++round) {
        const int distinct = 1 + static_cast<int>(random() % 4);
        // Lengths are 0 to 13 in the first 5000 rounds and 0 to 79 in the last 1000, which keeps
        // the quadratic oracle affordable.
        const int length = static_cast<int>(random() % (round < 5000 ? 14 : 80));
        std::vector<Text> texts;
        for (int k = 0; k < length; ++k) texts.push_back(alphabet[random() % distinct]);
        const Removed expected = PassOracle(texts);
        const Removed got = Fast(texts);
        ASSERT_EQ(got.remaining, expected.remaining) << "list " << testing::PrintToString(texts);
        ASSERT_EQ(got.passes, expected.passes) << "list " << testing::PrintToString(texts);
        ++checked;
    }
    EXPECT_EQ(checked, 6000);
}

// Long runs of one text need the most passes; check a few exhaustively.
TEST(DuplicateRowsToKeep, EqualsThePassAlgorithmOnLongRuns) {
    // Steps of 7 from 1 give the lengths 1, 8, 15 and so on up to 295, both odd and even.
    for (int length = 1; length <= 300; length += 7) {
        const std::vector<Text> run(length, "same");
        const Removed expected = PassOracle(run);
        const Removed got = Fast(run);
        ASSERT_EQ(got.remaining, expected.remaining) << length << " equal rows";
        ASSERT_EQ(got.passes, expected.passes) << length << " equal rows";
    }
}

// Only index 2, an exact copy of index 1, may go. The texts with a zero byte are built with an
// explicit length, since a plain literal would end at that byte and all three would become "a".
// The last two differ in their final byte only.
TEST(DuplicateRowsToKeep, ComparesBytesWithLetterCaseAndWholeLength) {
    const std::vector<Text> texts = {"User@Mail.com",        "user@mail.com",
                                     "user@mail.com",        std::string("a\0b", 3),
                                     std::string("a\0c", 3), "a",
                                     "\xD3\xCA\xCF\xE4",     "\xD3\xCA\xCF\xE5"};
    const Removed got = Fast(texts);
    EXPECT_EQ(got.remaining, (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(got.remaining, PassOracle(texts).remaining);
}

// Runs both overloads on the same 5000 rows, which draw on at most 1500 texts and so hold many
// duplicates.
TEST(DuplicateRowsToKeep, RowTextsGiveTheSameResultAsTexts) {
    std::mt19937 random(7);
    std::vector<Text> texts;
    RowTexts compact;
    for (int k = 0; k < 5000; ++k) {
        texts.push_back("row" + std::to_string(random() % 1500) + "@example.com");
        compact.Append(texts.back());
    }
    const RemovalOutcome fromTexts = DuplicateRowsToKeep(texts);
    const RemovalOutcome fromCompact = DuplicateRowsToKeep(compact);
    EXPECT_EQ(fromCompact.keep, fromTexts.keep);
    EXPECT_EQ(fromCompact.passes, fromTexts.passes);
    // A check that needs no second algorithm: a row is erased only while an equal one stays, and
    // the passes go on until no equal pair is left, so exactly one row per distinct text must be
    // kept.
    const std::set<Text> distinct(texts.begin(), texts.end());
    EXPECT_EQ(std::count(fromTexts.keep.begin(), fromTexts.keep.end(), true),
              static_cast<long>(distinct.size()));
}

}  // namespace
}  // namespace qm
