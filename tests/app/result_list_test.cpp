// ResultList: the edge cases callers of the list rely on.
#include "harvest/result_list.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Holds ResultList to its limits: a missing or negative position, or one equal to the row count,
// puts the new row last and returns its index; deleting closes the gap, and an index outside the
// list is refused with the rows untouched. Each case fills a list of its own, so no rows carry
// over.
TEST(ResultListEdgeTest, InsertRowWithoutPositionGoesAfterTheLastRow) {
    const struct {
        int rowsBefore;
        std::optional<int> position;
    } cases[] = {{0, {}}, {1, {}}, {5, {}}, {0, -1}, {3, -7}, {3, 3}};
    for (const auto& c : cases) {
        ResultList list;
        for (int k = 0; k < c.rowsBefore; ++k) list.AppendRow("r" + std::to_string(k));
        EXPECT_EQ(list.InsertRow(c.position), c.rowsBefore) << c.rowsBefore;
        EXPECT_EQ(list.RowCount(), c.rowsBefore + 1);
        EXPECT_EQ(list.RowText(c.rowsBefore), "");     // no text given: an empty row
        EXPECT_EQ(list.RowText(list.RowCount()), "");  // one past the end
    }
}

TEST(ResultListEdgeTest, DeletingTheFirstRowMovesTheOthersUp) {
    ResultList list;
    for (const char* row : {"A", "B", "C"}) list.AppendRow(row);
    EXPECT_TRUE(list.DeleteRow(0));
    EXPECT_EQ(list.RowText(0), "B");
    EXPECT_EQ(list.RowText(1), "C");
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_FALSE(list.DeleteRow(2));
    EXPECT_FALSE(list.DeleteRow(-1));
    EXPECT_EQ(list.RowCount(), 2);
}

TEST(ResultListEdgeTest, LongRowComesBackWhole) {
    std::string row;
    // Each pass adds 11 bytes, so 55 passes give 605 and the resize leaves 600, ending in the four
    // high bytes and "a@".
    while (row.size() < 600)
        row +=
            "\xD3\xCA\xCF\xE4"
            "a@b.cn;";  // double-byte and plain
    row.resize(600);
    ResultList list;
    const int index = list.InsertRow();
    list.SetRowText(index, 0, row);
    EXPECT_EQ(list.RowText(index), row);
    EXPECT_EQ(list.RowText(index, 0).size(), 600u);
}

}  // namespace
}  // namespace qm
