// ResultList: the row operations, and the generation and change tracking that the removal and
// the window's model rely on.
#include "harvest/result_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_helpers.h"

namespace qm {
namespace {

class ResultListTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* row : {"A", "B", "C"}) list.AppendRow(row);
    }
    ResultList list;
};

TEST(ResultListRows, InsertReadAndDelete) {
    ResultList list;
    EXPECT_EQ(list.InsertRow(), 0);
    list.SetRowText(0, 0, "first");
    EXPECT_EQ(list.AppendRow(std::string(600, 'x')), 1);
    EXPECT_EQ(list.InsertRow(-5, "last"), 2);
    EXPECT_EQ(list.InsertRow(1, "middle"), 1);
    EXPECT_EQ(list.RowText(2), std::string(600, 'x'));
    EXPECT_EQ(list.RowText(4), "");     // one past the end
    EXPECT_EQ(list.RowText(0, 1), "");  // no such column
    list.SetRowText(9, 0, "nowhere");
    list.SetRowText(0, 1, "nowhere");
    EXPECT_TRUE(list.DeleteRow(0));
    EXPECT_FALSE(list.DeleteRow(3));
    EXPECT_EQ(AllRows(list), (std::vector<Text>{"middle", std::string(600, 'x'), "last"}));
    list.DeleteAllRows();
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(ResultListTest, JoinedRowsEndsEveryRow) {
    list.AppendRow("");
    EXPECT_EQ(list.JoinedRows("\r\n"), "A\r\nB\r\nC\r\n\r\n");
    EXPECT_EQ(ResultList().JoinedRows("\r\n"), "");
}

TEST_F(ResultListTest, GenerationIgnoresAppendsAndChangesOfRowsNobodyHasSeen) {
    int count = 0;
    const std::uint64_t generation = list.Generation(&count);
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

TEST_F(ResultListTest, GenerationMovesWhenASeenRowChanges) {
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
        for (const char* row : {"A", "B", "C"}) list.AppendRow(row);
        const std::uint64_t generation = list.Generation();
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
    int count = 0;
    const std::uint64_t generation = list.Generation(&count);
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
