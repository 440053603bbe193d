// ResultList: the one-column list of harvested rows, rows indexed from 0.
//
// A thread-safe store: each operation is atomic under one mutex, and the compound steps that
// callers need (append a row with its text) are single calls. The window shows it through a Qt
// model that learns of changes by a coalesced notification (see SetChangeListener), so a job can
// append a million rows without flooding the window's event loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "text/text.h"

namespace qm {

class ResultList {
public:
    void DeleteAllRows();
    // With no position, or a negative one (or one past the end), the row goes after the last
    // row; with no text the row is empty. Returns the index of the new row.
    int InsertRow(std::optional<int> position = {}, std::optional<Text> text = {});
    // Replaces the text of that row; a row that does not exist, or a column other than 0,
    // changes nothing.
    void SetRowText(int row, int column, Text text);
    int RowCount() const;
    // The row's text whole; empty for a row index that does not exist or a column other than 0.
    Text RowText(int row, int column = 0) const;
    bool DeleteRow(int row);

    // InsertRow at the end and SetRowText on that row, with no other change in between.
    int AppendRow(Text text);

    // Change notification. The listener is called from the thread that made a change, outside
    // the lock, once per batch: after it fires, further changes stay silent until the observer
    // takes them with TakeChanges().
    void SetChangeListener(std::function<void()> listener);
    struct Changes {
        int rowCount = 0;          // rows now
        bool onlyAppends = true;   // since the last TakeChanges: nothing but rows added at the end
    };
    Changes TakeChanges();

    // Structure generation: changes on every change other than appending at the end. Rows
    // [0, n) are unchanged between two reads that give the same generation, provided n rows
    // existed at the first read.
    std::uint64_t Generation() const;

    // Copies rows [first, first + count) into out (appending) when the generation still equals
    // expected; returns false, copying nothing, when it does not.
    bool CopyRows(std::uint64_t expected, int first, int count, std::vector<Text>& out) const;
    // Deletes the rows whose index i < keep.size() has keep[i] == false, when the generation
    // still equals expected; rows behind keep.size() stay. Returns false, deleting nothing,
    // when the generation has moved on.
    bool DeleteUnkept(std::uint64_t expected, const std::vector<bool>& keep);

private:
    void Changed(bool structural);  // call with mutex_ held; returns with it held

    mutable std::mutex mutex_;
    std::vector<Text> rows_;
    std::uint64_t generation_ = 0;
    bool onlyAppends_ = true;
    std::function<void()> listener_;
    std::atomic<bool> notifyPending_{false};
};

}  // namespace qm
