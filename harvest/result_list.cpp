#include "harvest/result_list.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {
// Runs the listener outside the lock when the change was the first of a new batch.
void Notify(const std::function<void()>& listener, bool first) {
    if (first && listener) listener();
}
}  // namespace

void ResultList::Changed(bool structural) {
    if (structural) {
        ++generation_;
        onlyAppends_ = false;
    }
}

void ResultList::DeleteAllRows() {
    std::function<void()> listener;
    bool first;
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        rows_.shrink_to_fit();
        Changed(true);
        first = !notifyPending_.exchange(true);
        listener = listener_;
    }
    Notify(listener, first);
}

int ResultList::InsertRow(std::optional<int> position, std::optional<Text> text) {
    std::function<void()> listener;
    bool first;
    int index;
    {
        std::lock_guard lock(mutex_);
        const int count = static_cast<int>(rows_.size());
        const bool atEnd = !position || *position < 0 || *position >= count;
        index = atEnd ? count : *position;
        rows_.insert(rows_.begin() + index, text ? std::move(*text) : Text());
        Changed(!atEnd);
        first = !notifyPending_.exchange(true);
        listener = listener_;
    }
    Notify(listener, first);
    return index;
}

int ResultList::AppendRow(Text text) { return InsertRow(std::nullopt, std::move(text)); }

void ResultList::SetRowText(int row, int column, Text text) {
    std::function<void()> listener;
    bool first;
    {
        std::lock_guard lock(mutex_);
        if (column != 0 || row < 0 || row >= static_cast<int>(rows_.size())) return;
        rows_[row] = std::move(text);
        Changed(true);
        first = !notifyPending_.exchange(true);
        listener = listener_;
    }
    Notify(listener, first);
}

int ResultList::RowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

Text ResultList::RowText(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (column != 0 || row < 0 || row >= static_cast<int>(rows_.size())) return {};
    return rows_[row];
}

bool ResultList::DeleteRow(int row) {
    std::function<void()> listener;
    bool first;
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
        rows_.erase(rows_.begin() + row);
        Changed(true);
        first = !notifyPending_.exchange(true);
        listener = listener_;
    }
    Notify(listener, first);
    return true;
}

void ResultList::SetChangeListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

ResultList::Changes ResultList::TakeChanges() {
    std::lock_guard lock(mutex_);
    Changes changes{static_cast<int>(rows_.size()), onlyAppends_};
    onlyAppends_ = true;
    notifyPending_.store(false);
    return changes;
}

std::uint64_t ResultList::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool ResultList::CopyRows(std::uint64_t expected, int first, int count,
                          std::vector<Text>& out) const {
    std::lock_guard lock(mutex_);
    if (generation_ != expected) return false;
    const int size = static_cast<int>(rows_.size());
    const int begin = std::clamp(first, 0, size);
    const int end = std::clamp(first + std::max(count, 0), begin, size);
    out.insert(out.end(), rows_.begin() + begin, rows_.begin() + end);
    return true;
}

bool ResultList::DeleteUnkept(std::uint64_t expected, const std::vector<bool>& keep) {
    std::function<void()> listener;
    bool first;
    {
        std::lock_guard lock(mutex_);
        if (generation_ != expected || keep.size() > rows_.size()) return false;
        std::size_t out = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i < keep.size() && !keep[i]) continue;
            if (out != i) rows_[out] = std::move(rows_[i]);
            ++out;
        }
        if (out == rows_.size()) return true;
        rows_.resize(out);
        Changed(true);
        first = !notifyPending_.exchange(true);
        listener = listener_;
    }
    Notify(listener, first);
    return true;
}

}  // namespace qm
