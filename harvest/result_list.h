// ResultList: the one-column list of harvested rows, rows indexed from 0.
//
// A thread-safe store: each operation is atomic under one lock, and the compound steps that
// callers need (append a row with its text) are single calls. Operations that only read the rows
// (counting, reading, copying, watching, reading the generation, taking the change notice) share
// the lock, so a reader never waits for another reader: the window goes on reading while the
// duplicate removal copies its snapshot. The window shows the list through a Qt model that learns
// of changes by a coalesced notification (see SetChangeListener), so a job can append a million
// rows without flooding the window's event loop. No operation holds the lock for long except the
// whole-list ones named below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "harvest/compact_text.h"
#include "harvest/row_texts.h"
#include "text/text.h"

namespace qm {

class ResultList {
  public:
    // A deque, not a vector: growing it never moves the rows, so an append never holds the lock
    // for a copy of the whole list, and a million rows never stand twice in memory.
    using Rows = std::deque<CompactText>;

    void DeleteAllRows();
    // With no position, or a negative one (or one past the end), the row goes after the last
    // row; with no text the row is empty. Returns the index of the new row.
    int InsertRow(std::optional<int> position = {}, std::optional<Text> text = {});
    // Replaces the text of that row; a row that does not exist, or a column other than 0,
    // changes nothing.
    void SetRowText(int row, int column, const Text& text);
    int RowCount() const;
    // The row's text whole; empty for a row index that does not exist or a column other than 0.
    Text RowText(int row, int column = 0) const;
    bool DeleteRow(int row);

    // InsertRow at the end and SetRowText on that row, with no other change in between.
    int AppendRow(Text text);

    // Every row in order, each followed by lineEnd, read under one lock hold: a consistent
    // picture of the list at one moment (a few tens of ms for a million e-mail addresses).
    Text JoinedRows(std::string_view lineEnd) const;

    // Change notification. The listener is called from the thread that made a change, outside
    // the lock, once per batch: after it fires, further changes stay silent until the observer
    // takes them with TakeChanges().
    void SetChangeListener(std::function<void()> listener);
    struct Changes {
        int rowCount = 0;  // rows now
        // Since the last TakeChanges the rows that were there then are all still there and
        // unchanged: only rows behind them were added (and perhaps changed or deleted again).
        bool onlyAppends = true;
    };
    Changes TakeChanges();

    // The structure generation and the row count at one moment. From this call on, the rows
    // that exist now are watched: a change to any of them moves the generation, so while it
    // stays the same rows [0, rowCount) are unchanged. Appending never moves it, nor does a
    // change of rows added after the last call.
    struct Watch {
        std::uint64_t generation = 0;
        int rowCount = 0;
    };
    Watch WatchRows();
    // The structure generation now, for a caller that only compares it: unlike WatchRows, it
    // watches no rows, so a later change of a row nobody watched leaves it where it is.
    std::uint64_t Generation() const;

    // Copy rows [first, first + count) into out (appending) when the generation still equals
    // expected; return false, copying nothing, when it does not.
    bool CopyRows(std::uint64_t expected, int first, int count, std::vector<Text>& out) const;
    bool CopyRows(std::uint64_t expected, int first, int count, RowTexts& out) const;
    // Replaces rows [0, count) by `rows` when the generation still equals expected; the rows
    // behind them (appended since) stay behind. The old rows are freed after the lock is
    // released, so the lock is held only to move the rows appended since. Returns false,
    // changing nothing, when the generation has moved on. This is how the duplicate removal
    // commits what it decided on a snapshot: `rows` is a subsequence of that snapshot.
    bool ReplaceRows(std::uint64_t expected, int count, Rows rows);
    // Calls choose with all rows and deletes those it does not keep (keep[i] == false), all
    // under one lock hold: nothing can change in between, but every other list operation
    // waits meanwhile.
    void DeleteUnkept(const std::function<std::vector<bool>(const Rows&)>& choose);

  private:
    // Hands rows [first, first + count) to take(std::string_view) under the lock when the
    // generation still equals expected.
    template <typename Take>
    bool CopyRowsInto(std::uint64_t expected, int first, int count, Take take) const;
    // Records a change that touched rows from index firstRow on (the old row count for an
    // append). Call with mutex_ held; returns the listener to call once the lock is released,
    // or an empty one when this change belongs to a batch already announced.
    std::function<void()> Changed(std::size_t firstRow);

    mutable std::shared_mutex mutex_;
    Rows rows_;
    std::uint64_t generation_ = 0;
    // Rows a WatchRows() caller may rely on; raised under a shared hold, read and reset under
    // the exclusive one.
    std::atomic<std::size_t> watched_{0};
    // Rows the observer had at its last TakeChanges, and whether only appends came since: written
    // by TakeChanges under a shared hold, by changes under the exclusive one.
    std::atomic<std::size_t> observed_{0};
    std::atomic<bool> onlyAppends_{true};
    std::function<void()> listener_;
    std::atomic<bool> notifyPending_{false};
};

}  // namespace qm
