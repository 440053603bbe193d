// RowTexts: a compact copy of many row texts, all bytes in one buffer plus the end offset of
// each row. A million short rows cost about their bytes plus 8 bytes each, with no allocation
// per row, which is what a snapshot of the result list wants.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class RowTexts {
  public:
    void Append(std::string_view text) {
        bytes_.append(text);
        ends_.push_back(bytes_.size());
    }
    void Reserve(std::size_t rows, std::size_t bytes) {
        ends_.reserve(rows);
        bytes_.reserve(bytes);
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t row) const {
        const std::size_t begin = row == 0 ? 0 : ends_[row - 1];
        return std::string_view(bytes_).substr(begin, ends_[row] - begin);
    }

  private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

}  // namespace qm
