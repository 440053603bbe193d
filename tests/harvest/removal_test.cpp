// RemoveDuplicates over a ResultList, and the 去重复 handler StartRemoval.
#include "harvest/removal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harvest/user_texts.h"
#include "list_helpers.h"
#include "support/fake_window.h"

namespace qm {
namespace {

void Fill(ResultList& list, const std::vector<Text>& rows) {
    for (const Text& row : rows) list.AppendRow(row);
}

// The closing status StartRemoval is expected to show: the fixed text followed directly by the
// count in decimal.
Text Remaining(int count) { return Text(texts::kRemaining) + std::to_string(count); }

// In the third case the B that stays is the last one, behind A, so keeping the first of each text
// would give C, B, A and fail. The last two cases show that letter case separates rows and that
// empty rows are compared like others.
TEST(RemoveDuplicates, LeavesTheRowsThePassesLeave) {
    struct Case {
        std::vector<Text> before, after;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{"a@b.cn"}, {"a@b.cn"}},
        {{"C", "B", "A", "B", "C", "B"}, {"C", "A", "B"}},
        {{"A", "A", "A", "A", "A"}, {"A"}},
        {{"Qq@x.com", "qq@x.com", "QQ@X.COM"}, {"Qq@x.com", "qq@x.com", "QQ@X.COM"}},
        {{"12345", "", "67890", ""}, {"12345", "", "67890"}},
    };
    for (const Case& c : cases) {
        ResultList list;
        Fill(list, c.before);
        RemoveDuplicates(list, 0);
        EXPECT_EQ(AllRows(list), c.after) << testing::PrintToString(c.before);
    }
}

// More rows than one snapshot chunk, so the snapshot is taken in several lock holds.
TEST(RemoveDuplicates, LargeListMatchesTheAlgorithmOnItsRows) {
    std::mt19937 random(99);
    std::vector<Text> rows;
    for (int k = 0; k < 150000; ++k)
        rows.push_back("user" + std::to_string(random() % 60000) + "@example.com");
    ResultList list;
    Fill(list, rows);
    RemoveDuplicates(list, 0);
    EXPECT_EQ(AllRows(list), KeptRows(rows));
}

// Comparing the texts would not notice rows written back unchanged, so the generation is compared
// too. It is read after the fill, which leaves only the removal between the two readings.
TEST(RemoveDuplicates, AListWithoutDuplicatesIsLeftExactlyAsItWas) {
    ResultList list;
    Fill(list, {"b", "a", "B", "ab", "a b", "\xD3\xCA"});
    // Watched from here on, so any rewrite of a row would move the generation.
    const std::uint64_t generation = list.WatchRows().generation;
    RemoveDuplicates(list, 0);
    EXPECT_EQ(AllRows(list), (std::vector<Text>{"b", "a", "B", "ab", "a b", "\xD3\xCA"}));
    EXPECT_EQ(list.Generation(), generation);  // not even rewritten
}

// The second "a" is there on purpose: a removal that fell back to column 0 would delete it and
// fail the test.
TEST(RemoveDuplicates, AColumnTheListDoesNotHaveChangesNothing) {
    ResultList list;
    Fill(list, {"a", "b", "a"});
    RemoveDuplicates(list, 1);
    RemoveDuplicates(list, -1);
    EXPECT_EQ(AllRows(list), (std::vector<Text>{"a", "b", "a"}));
}

TEST(StartRemoval, ShowsRemovingThenTheRemainingCount) {
    struct Case {
        std::vector<Text> before;
        int remaining;
    };
    std::vector<Text> big;
    // The numbers 0 to 9999 occur four times and 10000 to 29999 three times, which makes 100000
    // rows with 30000 distinct texts.
    for (int k = 0; k < 100000; ++k) big.push_back(std::to_string(k % 30000));
    for (const Case& c :
         {Case{{}, 0}, Case{{"10001"}, 1}, Case{{"A", "A", "B", "A"}, 2}, Case{big, 30000}}) {
        FakeWindow window;
        ResultList results;
        HarvestContext context{window, results, "/nonexistent"};
        Fill(results, c.before);
        StartRemoval(context);
        EXPECT_EQ(window.StatusTexts(),
                  (std::vector<Text>{Text(texts::kRemoving), Remaining(c.remaining)}));
        // The test joins no thread before it reads the list, so the handler must not return until
        // the removal has ended. Even the empty list is expected to take one thread and one wait.
        EXPECT_EQ(results.RowCount(), c.remaining);
        EXPECT_EQ(window.ThreadsStarted(), 1);
        EXPECT_EQ(window.Waits(), 1);
    }
}

// The context works on the window and the list declared before it, so keep this order. GoogleTest
// builds a new fixture for each test, so counters and statuses start afresh.
class StartRemovalTest : public testing::Test {
  protected:
    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, "/nonexistent"};
};

TEST_F(StartRemovalTest, ASecondPressDuringTheRemovalStartsNone) {
    Fill(results, {"A", "B", "A", "B", "C"});
    // The second press arrives while the first one waits, handling the window's events.
    window.PostEvent([&] { StartRemoval(context); });
    // The nested press must add neither a thread nor a status, so just the two texts of the first
    // press appear.
    StartRemoval(context);
    EXPECT_EQ(window.ThreadsStarted(), 1);
    EXPECT_EQ(window.StatusTexts(), (std::vector<Text>{Text(texts::kRemoving), Remaining(3)}));
    EXPECT_EQ(AllRows(results), (std::vector<Text>{"A", "B", "C"}));

    // Once it has ended, the next press removes again.
    results.AppendRow("C");
    StartRemoval(context);
    // The count runs on from the first press, so 2 means that this press started one thread.
    EXPECT_EQ(window.ThreadsStarted(), 2);
    EXPECT_EQ(AllRows(results), (std::vector<Text>{"A", "B", "C"}));
}

// When the thread is refused the rows stay as they are, and the status shows the full count of 3
// instead of staying at the removing text.
TEST_F(StartRemovalTest, WithoutAThreadItDoesNotWaitAndShowsTheCount) {
    Fill(results, {"A", "A", "A"});
    window.RefuseThreads(true);
    StartRemoval(context);
    EXPECT_EQ(window.Waits(), 0);
    EXPECT_EQ(window.StatusTexts(), (std::vector<Text>{Text(texts::kRemoving), Remaining(3)}));
    EXPECT_EQ(results.RowCount(), 3);

    // The failed start left no removal marked as running.
    window.RefuseThreads(false);
    StartRemoval(context);
    // Statuses of the refused press are still in the list, so only the newest is checked. A count
    // of 1 proves that this press did remove the duplicates.
    EXPECT_EQ(window.StatusTexts().back(), Remaining(1));
}

}  // namespace
}  // namespace qm
