// 去重复: StartRemoval and RemoveDuplicates over the shared result list.
#include "harvest/removal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "harvest/user_texts.h"

namespace qm {

namespace {

// Rows copied per (shared) lock hold while taking a snapshot. Readers such as the window share
// the hold; a change (a job appending, the window taking its change notice) waits for it. The
// snapshot's memory is touched for the first time inside the hold, and each first touch is a
// page fault (tens of microseconds each on a busy machine), so a hold is kept to about 150 KB.
constexpr int kSnapshotChunk = 1 << 12;
// Fresh snapshots tried before the removal settles the list in one lock hold.
constexpr int kSnapshotAttempts = 8;

// Set while a removal runs (from the press of 去重复 until its count is shown).
std::atomic<bool> removalRunning{false};

// Copies rows [0, count) in chunks; false as soon as the list's structure has moved on.
bool TakeSnapshot(const ResultList& list, std::uint64_t generation, int count, RowTexts& out) {
    out.Reserve(count);
    for (int first = 0; first < count; first += kSnapshotChunk) {
        if (!list.CopyRows(generation, first, std::min(kSnapshotChunk, count - first), out))
            return false;
    }
    return true;
}

// One attempt on a fresh snapshot; false when the list changed before the result could be
// committed, in which case nothing was changed.
bool RemoveOnSnapshot(ResultList& list) {
    const auto [generation, count] = list.WatchRows();
    ResultList::Rows kept;
    {
        RowTexts snapshot;
        if (!TakeSnapshot(list, generation, count, snapshot)) return false;
        const std::vector<bool> keep = DuplicateRowsToKeep(snapshot).keep;
        const auto keptCount = std::count(keep.begin(), keep.end(), true);
        if (keptCount == count) return true;
        for (int row = 0; row < count; ++row)
            if (keep[row]) kept.emplace_back(snapshot[row]);
    }
    return list.ReplaceRows(generation, count, std::move(kept));
}

}  // namespace

void RemoveDuplicates(ResultList& list, int column) {
    if (column != 0) return;
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        if (RemoveOnSnapshot(list)) return;
    }
    // The rows changed under every snapshot (harvests started over and over): decide and delete
    // in one lock hold, which nothing can disturb.
    list.DeleteUnkept([](const ResultList::Rows& rows) {
        RowTexts texts;
        for (const CompactText& row : rows) texts.Append(row.View());
        return DuplicateRowsToKeep(texts).keep;
    });
}

void StartRemoval(HarvestContext& context) {
    if (removalRunning.exchange(true)) return;  // one removal at a time; this press starts none
    Window& window = context.window;
    ResultList& list = context.results;
    window.SetStatusText(Text(texts::kRemoving));
    // Set by the removal thread when it is done. Shared, because the thread may still be waking
    // the window when this handler has already returned.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    const bool started = window.StartJobThread([&window, &list, done] {
        RemoveDuplicates(list, 0);
        done->store(true);
        window.WakeWaiter();
    });
    if (started) window.WaitHandlingEvents(*done);
    removalRunning.store(false);
    window.SetStatusText(Text(texts::kRemaining) + ToText(list.RowCount()));
}

}  // namespace qm
