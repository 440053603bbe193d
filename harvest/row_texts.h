// RowTexts: a compact copy of many row texts. The bytes live in blocks of about a megabyte that
// are never moved once written, so appending costs no reallocation of what is already there
// (the result list copies rows into it while holding its lock), and a million short rows cost
// about their bytes plus 16 bytes each, with no allocation per row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace qm {

class RowTexts {
  public:
    // Room for this many rows, so that Append never reallocates the row index.
    void Reserve(std::size_t rows) { rows_.reserve(rows); }

    void Append(std::string_view text) {
        if (text.size() > free_) {
            const std::size_t size = std::max(text.size(), kBlockSize);
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            next_ = blocks_.back().get();
            free_ = size;
        }
        if (!text.empty()) std::memcpy(next_, text.data(), text.size());
        rows_.emplace_back(next_, text.size());
        next_ += text.size();
        free_ -= text.size();
    }

    std::size_t size() const { return rows_.size(); }
    std::string_view operator[](std::size_t row) const { return rows_[row]; }
    // Where the row's entry lives, for prefetching.
    const void* EntryAddress(std::size_t row) const { return &rows_[row]; }

  private:
    static constexpr std::size_t kBlockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::string_view> rows_;  // into blocks_
    char* next_ = nullptr;
    std::size_t free_ = 0;
};

}  // namespace qm
