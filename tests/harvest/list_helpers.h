// Small helpers shared by the harvest tests that look at a ResultList.
#pragma once

#include <vector>

#include "harvest/removal.h"
#include "harvest/result_list.h"

namespace qm {

// Every row of the list, read in one lock hold.
inline std::vector<Text> AllRows(ResultList& list) {
    std::vector<Text> rows;
    const ResultList::Watch watch = list.WatchRows();
    list.CopyRows(watch.generation, 0, watch.rowCount, rows);
    return rows;
}

// The rows the duplicate removal keeps, in order.
inline std::vector<Text> KeptRows(const std::vector<Text>& rows) {
    const std::vector<bool> keep = DuplicateRowsToKeep(rows).keep;
    std::vector<Text> kept;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (keep[k]) kept.push_back(rows[k]);
    return kept;
}

}  // namespace qm
