// ResultList: the row operations with the edge cases callers rely on, and the generation and
// change tracking that the removal and the window's model rely on.
#include "harvest/result_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "list_helpers.h"

namespace qm {
namespace {

void AppendABC(ResultList& list) {
    for (const char* row : {"A", "B", "C"}) list.AppendRow(row);
}

class ResultListTest : public testing::Test {
  protected:
    void SetUp() override { AppendABC(list); }
    ResultList list;
};

// A row longer than any buffer a caller might guess, double-byte characters and plain ones mixed.
Text LongRow() {
    Text row;
    while (row.size() < 600)
        row +=
            "\xD3\xCA\xCF\xE4"
            "a@b.cn;";
    row.resize(600);
    return row;
}

TEST(ResultListRows, InsertReadAndDelete) {
    ResultList list;
    EXPECT_EQ(list.InsertRow(), 0);
    list.SetRowText(0, 0, "first");
    EXPECT_EQ(list.AppendRow(LongRow()), 1);
    EXPECT_EQ(list.InsertRow(-5, "last"), 2);
    EXPECT_EQ(list.InsertRow(1, "middle"), 1);
    EXPECT_EQ(list.RowText(2), LongRow());  // whole
    EXPECT_EQ(list.RowText(4), "");         // one past the end
    EXPECT_EQ(list.RowText(0, 1), "");      // no such column
    list.SetRowText(9, 0, "nowhere");
    list.SetRowText(0, 1, "nowhere");
    EXPECT_TRUE(list.DeleteRow(0));  // the others move up
    EXPECT_FALSE(list.DeleteRow(3));
    EXPECT_FALSE(list.DeleteRow(-1));
    EXPECT_EQ(AllRows(list), (std::vector<Text>{"middle", LongRow(), "last"}));
    list.DeleteAllRows();
    EXPECT_EQ(list.RowCount(), 0);
}

TEST(ResultListRows, InsertWithoutAPositionInsideTheListAppendsAnEmptyRow) {
    const struct {
        int rowsBefore;
        std::optional<int> position;
    } cases[] = {{0, {}}, {1, {}}, {5, {}}, {0, -1}, {3, -7}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowsBefore << " rows, position "
                                        << (c.position ? std::to_string(*c.position) : "none"));
        ResultList list;
        for (int k = 0; k < c.rowsBefore; ++k) list.AppendRow("r" + std::to_string(k));
        EXPECT_EQ(list.InsertRow(c.position), c.rowsBefore);
        EXPECT_EQ(list.RowCount(), c.rowsBefore + 1);
        EXPECT_EQ(list.RowText(c.rowsBefore), "");
        if (c.rowsBefore > 0) {
            EXPECT_EQ(list.RowText(c.rowsBefore - 1), "r" + std::to_string(c.rowsBefore - 1));
        }
    }
}

TEST_F(ResultListTest, JoinedRowsEndsEveryRow) {
    list.AppendRow("");
    EXPECT_EQ(list.JoinedRows("\r\n"), "A\r\nB\r\nC\r\n\r\n");
    EXPECT_EQ(ResultList().JoinedRows("\r\n"), "");
}

TEST_F(ResultListTest, GenerationIgnoresAppendsAndChangesOfRowsNobodyHasSeen) {
    const auto [generation, count] = list.WatchRows();
    EXPECT_EQ(count, 3);
    const int added = list.InsertRow();  // the two-step append
    list.SetRowText(added, 0, "D");
    list.AppendRow("E");
    list.DeleteRow(4);
    EXPECT_EQ(list.Generation(), generation);
    std::vector<Text> copied;
    EXPECT_TRUE(list.CopyRows(generation, 1, 10, copied));
    EXPECT_EQ(copied, (std::vector<Text>{"B", "C", "D"}));
}

// Generation() only reads: the rows stay unwatched until WatchRows, so the window reading it
// never makes a change move the generation under a removal that did not watch those rows.
TEST_F(ResultListTest, GenerationReadsWithoutWatching) {
    const std::uint64_t generation = list.Generation();
    list.SetRowText(0, 0, "a");
    EXPECT_EQ(list.Generation(), generation);
    EXPECT_EQ(list.WatchRows().generation, generation);
    list.SetRowText(0, 0, "b");
    EXPECT_NE(list.Generation(), generation);
}

TEST(ResultListGeneration, MovesWhenAWatchedRowChanges) {
    const struct {
        const char* change;
        void (*apply)(ResultList&);
    } changes[] = {
        {"DeleteAllRows", [](ResultList& l) { l.DeleteAllRows(); }},
        {"DeleteRow", [](ResultList& l) { l.DeleteRow(2); }},
        {"InsertRow in the middle", [](ResultList& l) { l.InsertRow(0, "Z"); }},
        {"SetRowText", [](ResultList& l) { l.SetRowText(1, 0, "B"); }},
    };
    for (const auto& change : changes) {
        ResultList list;
        AppendABC(list);
        const std::uint64_t generation = list.WatchRows().generation;
        change.apply(list);
        EXPECT_NE(list.Generation(), generation) << change.change;
        std::vector<Text> copied;
        EXPECT_FALSE(list.CopyRows(generation, 0, 3, copied)) << change.change;
        EXPECT_TRUE(copied.empty()) << change.change;
        const std::vector<Text> rowsBefore = AllRows(list);
        EXPECT_FALSE(list.ReplaceRows(generation, 3, {"A", "C"})) << change.change;
        EXPECT_EQ(AllRows(list), rowsBefore) << change.change;
    }
}

TEST_F(ResultListTest, ReplacedRowsKeepTheRowsAppendedSince) {
    const auto [generation, count] = list.WatchRows();
    list.AppendRow("A");                                   // arrived after the decision was taken
    EXPECT_FALSE(list.ReplaceRows(generation, 5, {"B"}));  // more rows than there are
    EXPECT_TRUE(list.ReplaceRows(generation, count, {"B"}));
    EXPECT_EQ(AllRows(list), (std::vector<Text>{"B", "A"}));
    EXPECT_NE(list.Generation(), generation);

    list.DeleteUnkept([](const ResultList::Rows& rows) {
        return std::vector<bool>{rows[0].View() != "B", true};
    });
    EXPECT_EQ(AllRows(list), (std::vector<Text>{"A"}));
}

TEST_F(ResultListTest, ChangesAreAnnouncedOncePerBatch) {
    int calls = 0;
    list.SetChangeListener([&] { ++calls; });
    ResultList::Changes changes = list.TakeChanges();
    EXPECT_EQ(changes.rowCount, 3);

    const int added = list.InsertRow();
    list.SetRowText(added, 0, "D");  // a row the observer has not seen yet
    list.AppendRow("E");
    EXPECT_EQ(calls, 1);
    changes = list.TakeChanges();
    EXPECT_EQ(changes.rowCount, 5);
    EXPECT_TRUE(changes.onlyAppends);

    list.SetRowText(0, 0, "a");
    EXPECT_EQ(calls, 2);
    changes = list.TakeChanges();
    EXPECT_FALSE(changes.onlyAppends);
    EXPECT_TRUE(list.TakeChanges().onlyAppends);
}

}  // namespace
}  // namespace qm
