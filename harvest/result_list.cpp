/*
 * Keeps the rows behind one reader-writer lock and tells an observer when they change. Each
 * operation that edits rows takes the lock exclusively, passes the lowest touched index to
 * Changed, and calls the listener it gets back only after unlocking. Long work can run without the
 * lock: WatchRows gives a generation, CopyRows copies while it still matches, and ReplaceRows
 * commits only if it has not moved.
 */
#include "harvest/result_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qm {

namespace {
// Changed returns an empty function for a silent change, and calling an empty std::function would
// throw.
void Notify(const std::function<void()>& listener) {
    if (listener) listener();
}
}  // namespace

// An append passes the old row count, which is never below watched_, so it leaves the generation
// alone. With 100 rows watched and 120 present, a change at 110 does too, while one at 99 moves
// it.
std::function<void()> ResultList::Changed(std::size_t firstRow) {
    if (firstRow < watched_.load(std::memory_order_relaxed)) {
        ++generation_;
        // Holders of the old generation already fail their comparison, so no row needs watching
        // until the next WatchRows.
        watched_.store(0, std::memory_order_relaxed);
    }
    if (firstRow < observed_.load(std::memory_order_relaxed))
        onlyAppends_.store(false, std::memory_order_relaxed);
    if (notifyPending_.exchange(true)) return {};
    return listener_;
}

void ResultList::DeleteAllRows() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (rows_.empty()) return;
        rows_.clear();
        rows_.shrink_to_fit();
        listener = Changed(0);
    }
    Notify(listener);
}

int ResultList::InsertRow(std::optional<int> position, std::optional<Text> text) {
    std::function<void()> listener;
    int index;
    {
        std::lock_guard lock(mutex_);
        const int count = static_cast<int>(rows_.size());
        // With 3 rows, positions -1, 3 and 9 all give index 3, while 1 puts the new row before the
        // old row 1.
        const bool atEnd = !position || *position < 0 || *position >= count;
        index = atEnd ? count : *position;
        rows_.insert(rows_.begin() + index, text ? CompactText(*text) : CompactText());
        listener = Changed(index);
    }
    Notify(listener);
    return index;
}

int ResultList::AppendRow(Text text) { return InsertRow(std::nullopt, std::move(text)); }

void ResultList::SetRowText(int row, int column, const Text& text) {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (column != 0 || row < 0 || row >= static_cast<int>(rows_.size())) return;
        rows_[row] = CompactText(text);
        listener = Changed(row);
    }
    Notify(listener);
}

int ResultList::RowCount() const {
    std::shared_lock lock(mutex_);
    return static_cast<int>(rows_.size());
}

Text ResultList::RowText(int row, int column) const {
    std::shared_lock lock(mutex_);
    if (column != 0 || row < 0 || row >= static_cast<int>(rows_.size())) return {};
    return Text(rows_[row].View());
}

bool ResultList::DeleteRow(int row) {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
        rows_.erase(rows_.begin() + row);
        listener = Changed(row);
    }
    Notify(listener);
    return true;
}

Text ResultList::JoinedRows(std::string_view lineEnd) const {
    std::shared_lock lock(mutex_);
    std::size_t size = rows_.size() * lineEnd.size();
    for (const CompactText& row : rows_) size += row.View().size();
    Text joined;
    joined.reserve(size);
    for (const CompactText& row : rows_) joined.append(row.View()).append(lineEnd);
    return joined;
}

// While a batch is pending, a new listener stays silent too: it first hears of a change made after
// the next TakeChanges.
void ResultList::SetChangeListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

ResultList::Changes ResultList::TakeChanges() {
    // Shared, like a read: no change can run meanwhile, and there is one observer.
    std::shared_lock lock(mutex_);
    // The count and the resets share one lock hold, so each change is either in this result or
    // starts a new batch.
    Changes changes{static_cast<int>(rows_.size()),
                    onlyAppends_.exchange(true, std::memory_order_relaxed)};
    observed_.store(rows_.size(), std::memory_order_relaxed);
    notifyPending_.store(false);
    return changes;
}

ResultList::Watch ResultList::WatchRows() {
    // Shared: no change can run meanwhile, and watchers only ever raise watched_.
    std::shared_lock lock(mutex_);
    std::size_t watched = watched_.load(std::memory_order_relaxed);
    // A failed exchange reloads watched, so the loop ends once another watcher has raised the mark
    // far enough.
    while (watched < rows_.size() &&
           !watched_.compare_exchange_weak(watched, rows_.size(), std::memory_order_relaxed)) {
    }
    return {generation_, static_cast<int>(rows_.size())};
}

std::uint64_t ResultList::Generation() const {
    std::shared_lock lock(mutex_);
    return generation_;
}

template <typename Take>
bool ResultList::CopyRowsInto(std::uint64_t expected, int first, int count, Take take) const {
    std::shared_lock lock(mutex_);
    if (generation_ != expected) return false;
    const auto size = static_cast<std::int64_t>(rows_.size());
    const std::int64_t begin = std::clamp<std::int64_t>(first, 0, size);
    // The sum is taken in 64 bits, so it cannot overflow int. With 10 rows, first 8 and count 5
    // give rows 8 and 9; first -2 and count 5 give rows 0 to 2.
    const std::int64_t end =
        std::clamp<std::int64_t>(std::int64_t{first} + std::max(count, 0), begin, size);
    for (std::int64_t row = begin; row < end; ++row) take(rows_[row].View());
    return true;
}

bool ResultList::CopyRows(std::uint64_t expected, int first, int count,
                          std::vector<Text>& out) const {
    return CopyRowsInto(expected, first, count,
                        [&out](std::string_view text) { out.emplace_back(text); });
}

bool ResultList::CopyRows(std::uint64_t expected, int first, int count, RowTexts& out) const {
    return CopyRowsInto(expected, first, count,
                        [&out](std::string_view text) { out.Append(text); });
}

bool ResultList::ReplaceRows(std::uint64_t expected, int count, Rows rows) {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (generation_ != expected || count < 0 || static_cast<std::size_t>(count) > rows_.size())
            return false;
        // If 100 rows were cut to 70 and 5 were appended since, rows grows to 75 before the swap.
        rows.insert(rows.end(), std::make_move_iterator(rows_.begin() + count),
                    std::make_move_iterator(rows_.end()));
        rows_.swap(rows);
        listener = Changed(0);
    }
    Notify(listener);
    return true;  // the old rows go with `rows`, outside the lock
}

// choose runs with the lock held exclusively, so it must not call this list: the mutex is not
// recursive.
void ResultList::DeleteUnkept(const std::function<std::vector<bool>(const Rows&)>& choose) {
    std::function<void()> listener;
    Rows rows;  // the old rows, freed outside the lock
    {
        std::lock_guard lock(mutex_);
        const std::vector<bool> keep = choose(rows_);
        if (std::find(keep.begin(), keep.end(), false) == keep.end()) return;
        // Rows past the end of keep stay: with 4 rows and keep {true, false}, rows 0, 2 and 3
        // remain.
        for (std::size_t k = 0; k < rows_.size(); ++k)
            if (k >= keep.size() || keep[k]) rows.push_back(std::move(rows_[k]));
        rows_.swap(rows);
        listener = Changed(0);
    }
    Notify(listener);
}

}  // namespace qm
