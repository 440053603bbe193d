// Sets of UTF-16 code units as ECMAScript patterns see them: the members of a character class,
// the character-class escapes (\d \w ASCII-only, \s the white space and line terminators, and
// their negations), ECMAScript's case-insensitive equivalence, and the few characters where it
// is narrower than the engine's Unicode case folding.
#pragma once

#include <cstdint>
#include <vector>

namespace qm {

// A set of code points in 0..0xFFFF kept as sorted, disjoint, non-adjacent ranges.
class CharSet {
  public:
    struct Range {
        char32_t lo;
        char32_t hi;
    };
    static constexpr char32_t kMax = 0xFFFF;

    CharSet() = default;
    static CharSet Of(char32_t c) { return Span(c, c); }
    static CharSet Span(char32_t lo, char32_t hi);

    void Add(char32_t c) { AddRange(c, c); }
    void AddRange(char32_t lo, char32_t hi);
    void AddSet(const CharSet& other);
    CharSet Complement() const;
    CharSet Intersect(const CharSet& other) const;
    CharSet Minus(const CharSet& other) const { return Intersect(other.Complement()); }

    bool Contains(char32_t c) const;
    bool Empty() const { return ranges_.empty(); }
    bool IsSingle() const { return ranges_.size() == 1 && ranges_[0].lo == ranges_[0].hi; }
    bool Intersects(const CharSet& other) const { return !Intersect(other).Empty(); }
    std::uint32_t Size() const;
    const std::vector<Range>& Ranges() const { return ranges_; }

    bool operator==(const CharSet& other) const;

  private:
    std::vector<Range> ranges_;
};

// Character-class escapes, as a bit mask. None of them changes under case-insensitive matching.
enum ClassEscape : std::uint8_t {
    kEscDigit = 1,
    kEscNotDigit = 2,
    kEscWord = 4,
    kEscNotWord = 8,
    kEscSpace = 16,
    kEscNotSpace = 32,
};
CharSet EscapeSet(std::uint8_t escapes);

// ECMAScript's case-insensitive key of a code unit: its upper case, unless that is several
// characters, or ASCII for a non-ASCII unit. Two units match ignoring case when their keys are
// equal.
char16_t EcmaCaseKey(char16_t unit);
// The set with every unit added whose key is the key of a member.
CharSet EcmaCaseClosure(const CharSet& set);

// The characters for which ECMAScript's case-insensitive equivalence (a character is equivalent
// to its one-character upper-case form, except that a non-ASCII character never becomes ASCII)
// is narrower than the engine's Unicode case folding: the Kelvin and Angstrom signs, the long s,
// the capital sharp s, the ohm sign, the theta symbol and the Greek letters with ypogegrammeni.
// Each such set of engine-equivalent characters is here whole.
const CharSet& CaseSpecials();
// The characters of CaseSpecials that are ECMAScript-equivalent to some member of set.
CharSet EcmaCaseClosureOfSpecials(const CharSet& set);

// A superset of the characters that a case-insensitive match of a member of set can consume:
// ASCII letters gain their other case; any non-ASCII member brings in all of 0x80..0xFFFF.
CharSet CaseInsensitiveCover(const CharSet& set);

}  // namespace qm
