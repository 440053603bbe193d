// Sets of UTF-16 code units as ECMAScript patterns see them: the members of a character class,
// the character-class escapes (\d \w ASCII-only, \s the white space and line terminators, and
// their negations), word characters, line terminators and ECMAScript's case-insensitive
// equivalence. Every set is of code units 0..0xFFFF, surrogates included: a surrogate pair is
// two units to every pattern.
#pragma once

#include <cstdint>
#include <vector>

namespace qm {

// A set of code units in 0..0xFFFF kept as sorted, disjoint, non-adjacent ranges.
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

// The one definition of a word character (\w, \W, \b, \B): the ASCII letters, the digits and
// the underscore, so that a Chinese character is never one.
constexpr bool IsWordUnit(char16_t u) {
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
           u == u'_';
}
// The one definition of a line terminator (., and ^ $ when multiline): LF, CR, U+2028 and
// U+2029; CR LF is two.
constexpr bool IsLineTerminator(char16_t u) {
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}
// The same two definitions as sets.
const CharSet& WordUnits();
const CharSet& LineTerminators();

// Character-class escapes, as a bit mask. None of them changes under case-insensitive matching:
// each escape's set holds every unit whose case key is the key of a member.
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
// equal. The one case table of the program: our matcher compares keys, and the translation for
// PCRE2 spells out each class's closure (PCRE2 itself never folds case).
char16_t EcmaCaseKey(char16_t unit);
// The set with every unit added whose key is the key of a member.
CharSet EcmaCaseClosure(const CharSet& set);

}  // namespace qm
