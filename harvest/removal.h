// Duplicate removal (去重复).
//
// The removal deletes rows by repeated passes of pairwise comparison, and which copy of a group
// of equal rows survives follows from the order of those comparisons (not always the first). A
// pass, with positions counted from 1 in the list as it stands at each moment:
//
//   for i = 1 .. N (the row count at the start of the pass), for j = 1 .. M (the row count at
//   the start of this i): skip j = i and any i or j beyond the current count; otherwise compare
//   the rows at positions i and j byte for byte and delete the row at j when they are equal
//   (the row that moves up into j is not compared in this scan).
//
// Passes repeat until one deletes nothing. Done literally that costs about 2·n² reads per pass;
// DuplicateRowsToKeep reproduces the same result in O(n log n) (see removal_passes.cpp).
#pragma once

#include <vector>

#include "harvest/harvest_context.h"
#include "harvest/result_list.h"
#include "harvest/row_texts.h"
#include "text/text.h"

namespace qm {

struct RemovalOutcome {
    std::vector<bool> keep;  // keep[k]: row k remains
    int passes = 1;          // passes made, the last of which deletes nothing
};

// Which rows the removal keeps, for rows given as texts in list order.
RemovalOutcome DuplicateRowsToKeep(const std::vector<Text>& texts);
RemovalOutcome DuplicateRowsToKeep(const RowTexts& texts);

// Removes the duplicate rows of the list in place, comparing column `column` (the list has only
// column 0; any other column leaves the list as it is). Safe while other threads append to or
// clear the list: it works on a snapshot taken in short lock holds, applies the deletions only
// if the snapshot's rows are still unchanged (and otherwise starts over), and never touches rows
// appended after the snapshot.
void RemoveDuplicates(ResultList& list, int column);

// The click handler of 去重复, run on the window's thread: the removal on a thread of its own,
// the window kept waiting until it is done.
void StartRemoval(HarvestContext& context);

}  // namespace qm
