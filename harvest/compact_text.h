// CompactText: one row's text in 32 bytes. Texts of up to 31 bytes — nearly every e-mail address
// and QQ number — stand inline; longer ones on the heap. A std::string would take 32 bytes plus
// a heap block for anything over 15 bytes, which doubles the list's memory at a million rows.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace qm {

class CompactText {
  public:
    CompactText() noexcept { bytes_[kTag] = 0; }
    CompactText(std::string_view text) { Assign(text); }  // implicit, like a string
    CompactText(const char* text) : CompactText(std::string_view(text)) {}
    CompactText(const CompactText& other) { Assign(other.View()); }
    CompactText(CompactText&& other) noexcept { Take(other); }
    CompactText& operator=(const CompactText& other) {
        if (this != &other) {
            CompactText copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~CompactText() { Release(); }

    std::string_view View() const {
        if (!OnHeap()) return {bytes_, static_cast<std::size_t>(bytes_[kTag])};
        const char* data;
        std::size_t size;
        std::memcpy(&data, bytes_, sizeof data);
        std::memcpy(&size, bytes_ + sizeof data, sizeof size);
        return {data, size};
    }
    operator std::string_view() const { return View(); }  // reads like a string

  private:
    static constexpr std::size_t kTag = 31;  // inline length 0..31, or kHeap
    static constexpr char kHeap = static_cast<char>(0xFF);

    bool OnHeap() const { return bytes_[kTag] == kHeap; }
    void Assign(std::string_view text) {
        if (text.size() <= kTag) {
            if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
            bytes_[kTag] = static_cast<char>(text.size());
            return;
        }
        char* data = new char[text.size()];
        std::memcpy(data, text.data(), text.size());
        const std::size_t size = text.size();
        std::memcpy(bytes_, &data, sizeof data);
        std::memcpy(bytes_ + sizeof data, &size, sizeof size);
        bytes_[kTag] = kHeap;
    }
    void Take(CompactText& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[kTag] = 0;
    }
    void Release() noexcept {
        if (!OnHeap()) return;
        char* data;
        std::memcpy(&data, bytes_, sizeof data);
        delete[] data;
        bytes_[kTag] = 0;
    }

    char bytes_[32];
};

}  // namespace qm
