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
// member list. Each scan and each deletion costs O(log n). With a million rows the time goes
// into cache misses, so what is looked up together is stored together.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>

#include "harvest/removal.h"

namespace qm {

namespace {

// "The first element >= x not yet removed" over the field `next` of a vector of records, where a
// removed element x holds x + 1 and a present one holds x; the last record is a sentinel that
// is never removed. Path halving keeps a chain of removed elements short.
template <typename Record>
int FindNext(std::vector<Record>& records, int Record::*next, int x) {
    while (records[x].*next != x) {
        records[x].*next = records[records[x].*next].*next;
        x = records[x].*next;
    }
    return x;
}

// Gives each row its group: the index of the first row with the same text. An open addressing
// table holds, per group, the upper half of its text's hash and its first row, so that texts
// are compared only when their hashes agree. Table and texts are far larger than the cache, so
// what a row will look at is fetched a few rows ahead: its table slot, then the entry and then
// the bytes of the text it will be compared with.
template <typename Texts>
std::vector<int> GroupRows(const Texts& texts) {
    const int n = static_cast<int>(texts.size());
    const std::size_t capacity = std::bit_ceil(static_cast<std::size_t>(n) * 2 + 16);
    const std::size_t mask = capacity - 1;
    std::vector<std::uint64_t> hashes(n);
    const std::hash<std::string_view> hash;
    for (int row = 0; row < n; ++row) hashes[row] = hash(texts[row]);
    std::vector<std::uint64_t> table(capacity, 0);  // (hash >> 32) << 32 | (first row + 1)
    const auto firstRowSeen = [&](int row) {
        return static_cast<int>(table[hashes[row] & mask] & 0xFFFFFFFFu) - 1;
    };
    std::vector<int> group(n);
    for (int row = 0; row < n; ++row) {
        if (row + 16 < n) __builtin_prefetch(&table[hashes[row + 16] & mask]);
        if (row + 8 < n) {
            if (const int first = firstRowSeen(row + 8); first >= 0)
                __builtin_prefetch(texts.EntryAddress(first));
        }
        if (row + 4 < n) {
            if (const int first = firstRowSeen(row + 4); first >= 0)
                __builtin_prefetch(texts[first].data());
        }
        const std::uint64_t tag = hashes[row] >> 32 << 32;
        for (std::size_t slot = hashes[row] & mask;; slot = (slot + 1) & mask) {
            const std::uint64_t entry = table[slot];
            if (entry == 0) {
                table[slot] = tag | static_cast<std::uint64_t>(row + 1);
                group[row] = row;
                break;
            }
            const int first = static_cast<int>(entry & 0xFFFFFFFFu) - 1;
            if ((entry & ~0xFFFFFFFFull) == tag && texts[first] == texts[row]) {
                group[row] = first;
                break;
            }
        }
    }
    return group;
}

// The vector form of the input, seen the way GroupRows reads RowTexts.
struct TextVector {
    const std::vector<Text>& texts;
    std::size_t size() const { return texts.size(); }
    std::string_view operator[](std::size_t row) const { return texts[row]; }
    const void* EntryAddress(std::size_t row) const { return &texts[row]; }
};

class PassSimulator {
  public:
    // group[row]: the first row with the same text.
    explicit PassSimulator(const std::vector<int>& group)
        : n_(static_cast<int>(group.size())), rows_(n_ + 1), groups_(n_ + 1), members_(n_ + 1) {
        for (int row = 0; row < n_; ++row) {
            if (row + 16 < n_) __builtin_prefetch(&groups_[group[row + 16]]);
            ++groups_[group[row]].remaining;
        }
        std::vector<int> fill(n_);  // where a group's next member goes
        for (int g = 0, start = 0; g < n_; ++g) {
            groups_[g].start = fill[g] = start;
            start += groups_[g].remaining;
        }
        groups_[n_].start = n_;
        for (int row = 0; row <= n_; ++row) {
            if (row + 16 < n_) {
                __builtin_prefetch(&fill[group[row + 16]]);
                __builtin_prefetch(&groups_[group[row + 16]]);
            }
            if (row + 8 < n_) __builtin_prefetch(&members_[fill[group[row + 8]]]);
            Row& r = rows_[row];
            r.next = r.nextTwinned = row;
            members_[row].next = row;
            if (row == n_) break;
            r.group = group[row];
            r.slot = fill[r.group]++;
            members_[r.slot].row = row;
            if (groups_[r.group].remaining < 2) r.nextTwinned = row + 1;
        }
        members_[n_].row = n_;
    }

    RemovalOutcome Run() {
        RemovalOutcome outcome;
        while (NextTwinned(0) < n_ && Pass()) ++outcome.passes;
        outcome.keep.resize(n_);
        for (int row = 0; row < n_; ++row) outcome.keep[row] = rows_[row].next == row;
        return outcome;
    }

  private:
    struct Row {
        int next = 0;         // FindNext: remaining rows
        int nextTwinned = 0;  // FindNext: remaining rows whose text another remaining row shares
        int group = 0;
        int slot = 0;  // index in members_
    };
    // Indexed by the group's first row. Rows that begin no group have no members, so group g's
    // members are members_[groups_[g].start, groups_[g + 1].start).
    struct Group {
        int start = 0;
        int remaining = 0;
    };
    struct Member {  // rows ordered by group, then by index
        int row = 0;
        int next = 0;  // FindNext: remaining members
    };

    int NextRow(int x) { return FindNext(rows_, &Row::next, x); }
    int NextTwinned(int x) { return FindNext(rows_, &Row::nextTwinned, x); }

    // One pass; true when it deleted a row.
    bool Pass() {
        const long before = deleted_;
        for (int x = NextTwinned(0); x < n_;) {
            const int r = Scan(x);
            if (r == n_) break;
            x = NextTwinned(r + 1);
        }
        return deleted_ != before;
    }

    // One scan with x at position i; returns the row that stands at position i afterwards, or
    // n_ when position i no longer exists.
    int Scan(int x) {
        int r = x;
        int cursor = NextRow(0);
        while (cursor < r) {
            const int twin = NextInGroup(rows_[r].group, cursor);
            if (twin >= r) break;
            Delete(twin);
            const int passedOver = NextRow(twin + 1);  // at most r
            cursor = NextRow(passedOver + 1);
            r = NextRow(r + 1);
            if (r == n_) return n_;
        }
        cursor = NextRow(r + 1);
        while (cursor < n_) {
            const int twin = NextInGroup(rows_[r].group, cursor);
            if (twin == n_) break;
            Delete(twin);
            const int passedOver = NextRow(twin + 1);
            if (passedOver == n_) break;
            cursor = NextRow(passedOver + 1);
        }
        return r;
    }

    // The first remaining row of group g at or after row `from`, or n_.
    int NextInGroup(int g, int from) {
        const int end = groups_[g + 1].start;
        int low = groups_[g].start, high = end;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (members_[middle].row < from)
                low = middle + 1;
            else
                high = middle;
        }
        const int slot = FindNext(members_, &Member::next, low);
        return slot < end ? members_[slot].row : n_;
    }

    void Delete(int row) {
        Row& r = rows_[row];
        r.next = r.nextTwinned = row + 1;
        members_[r.slot].next = r.slot + 1;
        ++deleted_;
        Group& group = groups_[r.group];
        if (--group.remaining == 1) {
            const int last = members_[FindNext(members_, &Member::next, group.start)].row;
            rows_[last].nextTwinned = last + 1;
        }
    }

    const int n_;
    std::vector<Row> rows_;        // one per row, plus a sentinel
    std::vector<Group> groups_;    // one per row, plus the end of the last group
    std::vector<Member> members_;  // one per row, plus a sentinel
    long deleted_ = 0;
};

template <typename Texts>
RemovalOutcome Simulate(const Texts& texts) {
    return PassSimulator(GroupRows(texts)).Run();
}

}  // namespace

RemovalOutcome DuplicateRowsToKeep(const std::vector<Text>& texts) {
    return Simulate(TextVector{texts});
}

RemovalOutcome DuplicateRowsToKeep(const RowTexts& texts) { return Simulate(texts); }

}  // namespace qm
