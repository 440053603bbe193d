// The pass-by-pass duplicate removal, simulated in O(n log n).
//
// Follow one scan (one i of a pass) in terms of rows instead of positions. Let X be the row at
// position i and let a cursor walk the rows from the first one; j is the cursor's position.
//  - While the cursor is before X, a row equal to X is deleted. Every row behind it moves up one
//    position, so position i now holds the row after X (X changes, and so may the text compared),
//    and the row right after the deleted one moves into position j and is passed over.
//  - At X itself (j = i) nothing happens.
//  - Behind X a row equal to X is deleted and, again, the row right after it is passed over.
//  - When X has moved past the last row, i exceeds the row count: the rest of this scan and every
//    later scan of the pass compare nothing.
// So a scan only ever needs "the next remaining row with X's text at or after the cursor" and
// "the next remaining row after r", never the rows in between: they differ from X. The next
// scan's X is the row following this scan's final X. A scan whose X has no remaining twin
// deletes nothing and is skipped outright. A pass that starts with a duplicate present deletes
// at least one row, and one without duplicates deletes nothing, so the passes end as soon as no
// twin is left; the final, empty pass is counted without being run.
//
// Rows are numbered by their index in the input. "Next remaining at or after x" is a
// union-find over deleted rows (path halving), within a text group over that group's sorted
// member list. Each scan and each deletion costs O(log n).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string_view>

#include "harvest/removal.h"

namespace qm {

namespace {

// The first element >= x that has not been removed, or n when none is left.
class NextRemaining {
  public:
    explicit NextRemaining(int n) : next_(n + 1) { std::iota(next_.begin(), next_.end(), 0); }
    int Find(int x) {
        while (next_[x] != x) {
            next_[x] = next_[next_[x]];
            x = next_[x];
        }
        return x;
    }
    void Remove(int x) { next_[x] = x + 1; }

  private:
    std::vector<int> next_;
};

// Rows with equal texts share a group number; groups are numbered by first appearance.
template <typename TextAt>
std::vector<int> GroupRows(int n, TextAt textAt, int& groupCount) {
    const std::size_t capacity = std::bit_ceil(static_cast<std::size_t>(n) * 2 + 16);
    const std::size_t mask = capacity - 1;
    std::vector<int> firstRow(capacity, -1);  // open addressing: the first row of each group
    std::vector<int> group(n);
    groupCount = 0;
    const std::hash<std::string_view> hash;
    for (int row = 0; row < n; ++row) {
        const std::string_view text = textAt(row);
        for (std::size_t h = hash(text) & mask;; h = (h + 1) & mask) {
            const int first = firstRow[h];
            if (first < 0) {
                firstRow[h] = row;
                group[row] = groupCount++;
                break;
            }
            if (textAt(first) == text) {
                group[row] = group[first];
                break;
            }
        }
    }
    return group;
}

class PassSimulator {
  public:
    PassSimulator(std::vector<int> group, int groupCount)
        : n_(static_cast<int>(group.size())),
          group_(std::move(group)),
          groupStart_(groupCount + 1, 0),
          members_(n_),
          slotOf_(n_),
          remainingInGroup_(groupCount, 0),
          rows_(n_),
          slots_(n_),
          twinned_(n_) {
        for (int g : group_) ++remainingInGroup_[g];
        for (int g = 0; g < groupCount; ++g)
            groupStart_[g + 1] = groupStart_[g] + remainingInGroup_[g];
        std::vector<int> fill(groupStart_.begin(), groupStart_.end() - 1);
        for (int row = 0; row < n_; ++row) {
            const int slot = fill[group_[row]]++;
            members_[slot] = row;
            slotOf_[row] = slot;
            if (remainingInGroup_[group_[row]] < 2) twinned_.Remove(row);
        }
    }

    RemovalOutcome Run() {
        RemovalOutcome outcome;
        while (twinned_.Find(0) < n_ && Pass()) ++outcome.passes;
        outcome.keep.resize(n_);
        for (int row = 0; row < n_; ++row) outcome.keep[row] = rows_.Find(row) == row;
        return outcome;
    }

  private:
    // One pass; true when it deleted a row.
    bool Pass() {
        const long before = deleted_;
        for (int x = twinned_.Find(0); x < n_;) {
            const int r = Scan(x);
            if (r == n_) break;
            x = twinned_.Find(r + 1);
        }
        return deleted_ != before;
    }

    // One scan with x at position i; returns the row that stands at position i afterwards, or
    // n_ when position i no longer exists.
    int Scan(int x) {
        int r = x;
        int cursor = rows_.Find(0);
        while (cursor < r) {
            const int twin = NextInGroup(group_[r], cursor);
            if (twin >= r) break;
            Delete(twin);
            const int passedOver = rows_.Find(twin + 1);  // at most r
            cursor = rows_.Find(passedOver + 1);
            r = rows_.Find(r + 1);
            if (r == n_) return n_;
        }
        cursor = rows_.Find(r + 1);
        while (cursor < n_) {
            const int twin = NextInGroup(group_[r], cursor);
            if (twin == n_) break;
            Delete(twin);
            const int passedOver = rows_.Find(twin + 1);
            if (passedOver == n_) break;
            cursor = rows_.Find(passedOver + 1);
        }
        return r;
    }

    // The first remaining row of group g at or after row `from`, or n_.
    int NextInGroup(int g, int from) {
        const auto begin = members_.begin() + groupStart_[g];
        const auto end = members_.begin() + groupStart_[g + 1];
        const int slot =
            slots_.Find(static_cast<int>(std::lower_bound(begin, end, from) - members_.begin()));
        return slot < groupStart_[g + 1] ? members_[slot] : n_;
    }

    void Delete(int row) {
        rows_.Remove(row);
        slots_.Remove(slotOf_[row]);
        twinned_.Remove(row);
        ++deleted_;
        const int g = group_[row];
        if (--remainingInGroup_[g] == 1) twinned_.Remove(members_[slots_.Find(groupStart_[g])]);
    }

    const int n_;
    const std::vector<int> group_;
    std::vector<int>
        groupStart_;            // group g's members are members_[groupStart_[g], groupStart_[g+1])
    std::vector<int> members_;  // rows ordered by group, then by index
    std::vector<int> slotOf_;   // row -> its index in members_
    std::vector<int> remainingInGroup_;
    NextRemaining rows_;     // remaining rows
    NextRemaining slots_;    // remaining entries of members_
    NextRemaining twinned_;  // remaining rows whose text another remaining row shares
    long deleted_ = 0;
};

template <typename TextAt>
RemovalOutcome Simulate(int n, TextAt textAt) {
    int groupCount = 0;
    std::vector<int> group = GroupRows(n, textAt, groupCount);
    return PassSimulator(std::move(group), groupCount).Run();
}

}  // namespace

RemovalOutcome DuplicateRowsToKeep(const std::vector<Text>& texts) {
    return Simulate(static_cast<int>(texts.size()),
                    [&](int row) { return std::string_view(texts[row]); });
}

RemovalOutcome DuplicateRowsToKeep(const RowTexts& texts) {
    return Simulate(static_cast<int>(texts.size()), [&](int row) { return texts[row]; });
}

}  // namespace qm
