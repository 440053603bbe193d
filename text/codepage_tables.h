// Lookup tables for code page 936, compiled in and then only read, so that decoding a page is
// one table lookup per double-byte character.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace qm {

class Cp936Tables {
  public:
    Cp936Tables();

    // The code unit of a lead byte (0x80..0xFF) followed by a trail byte (0x40..0xFF), or 0 when
    // the pair is no character: an invalid trail (0x7F, 0xFF) or a lead of 0x80 or 0xFF.
    char16_t Pair(std::uint8_t lead, std::uint8_t trail) const {
        return pairs_[(lead - 0x80u) * kTrailCount + (trail - 0x40u)];
    }

    // The code page bytes of a code unit: below 0x100 a single byte, else lead << 8 | trail;
    // "?" when the code page lacks the unit.
    std::uint16_t Encoding(char16_t unit) const { return encoding_[unit]; }

    // Whether the unit is a combining mark that some base character composes with.
    // Every such mark lies in a narrow range, so a Chinese character is ruled out by the range.
    bool IsCompositionMark(char16_t unit) const {
        return unit >= firstMark_ && unit <= lastMark_ && marks_[unit];
    }

    // The precomposed character for base + mark when the code page has it, else 0.
    char16_t Compose(char16_t base, char16_t mark) const;

  private:
    static constexpr unsigned kTrailCount = 0x100 - 0x40;

    void AddEncodings();
    void AddCompositionMarks();

    std::array<char16_t, 0x80 * kTrailCount> pairs_{};
    std::array<std::uint16_t, 0x10000> encoding_{};
    std::bitset<0x10000> marks_;
    char16_t firstMark_ = 0xFFFF;
    char16_t lastMark_ = 0;
};

// The tables, built on first use (thread-safe).
const Cp936Tables& Cp936();

}  // namespace qm
