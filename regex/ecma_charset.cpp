/*
 * Keeps sets of code units as sorted ranges that neither overlap nor touch, and builds the escape
 * and case-folding sets of ECMAScript on them. AddRange establishes that order by merging, and the
 * other operations rely on it: they walk the ranges once, search them by halves or compare them
 * one to one. The word, line terminator and case tables are static locals, built on first use and
 * then only read.
 */
#include "regex/ecma_charset.h"

#include <algorithm>
#include <iterator>

namespace qm {

CharSet CharSet::Span(char32_t lo, char32_t hi) {
    CharSet s;
    s.AddRange(lo, hi);
    return s;
}

// A range past kMax is clamped, and one that is empty after that changes nothing.
void CharSet::AddRange(char32_t lo, char32_t hi) {
    hi = std::min(hi, kMax);
    if (lo > hi) return;
    // Merge with every range that overlaps or touches [lo, hi].
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), lo,
                                  [](const Range& r, char32_t v) { return r.hi + 1 < v; });
    auto last = first;
    // hi grows as ranges are swallowed. Adding [4,7] to [1,3] and [8,9] touches both and leaves
    // the single range [1,9].
    while (last != ranges_.end() && last->lo <= hi + 1) {
        lo = std::min(lo, last->lo);
        hi = std::max(hi, last->hi);
        ++last;
    }
    // erase returns the place behind the removed ranges, which is where the merged one belongs, so
    // the order holds without sorting.
    first = ranges_.erase(first, last);
    ranges_.insert(first, Range{lo, hi});
}

void CharSet::AddSet(const CharSet& other) {
    for (const Range& r : other.ranges_) AddRange(r.lo, r.hi);
}

// Collects the gaps between ranges: the digits give [0,0x2F] and [0x3A,kMax], and an empty set
// gives everything. The gaps come out in order and apart, so they can be appended without merging.
CharSet CharSet::Complement() const {
    CharSet out;
    char32_t next = 0;
    for (const Range& r : ranges_) {
        if (r.lo > next) out.ranges_.push_back({next, r.lo - 1});
        next = r.hi + 1;
    }
    if (next <= kMax) out.ranges_.push_back({next, kMax});
    return out;
}

CharSet CharSet::Intersect(const CharSet& other) const {
    CharSet out;
    auto a = ranges_.begin();
    auto b = other.ranges_.begin();
    while (a != ranges_.end() && b != other.ranges_.end()) {
        char32_t lo = std::max(a->lo, b->lo);
        char32_t hi = std::min(a->hi, b->hi);
        if (lo <= hi) out.ranges_.push_back({lo, hi});
        // The range that ends first cannot meet anything further in the other set, so it is the
        // one to leave. [1,5] with [2,3] and [5,9] gives [2,3] and [5,5].
        if (a->hi < b->hi) {
            ++a;
        } else {
            ++b;
        }
    }
    return out;
}

bool CharSet::Contains(char32_t c) const {
    // Finds the first range that starts behind c; only the one before it can hold c, and there is
    // none when the search stops at the beginning.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t v, const Range& r) { return v < r.lo; });
    return it != ranges_.begin() && std::prev(it)->hi >= c;
}

std::uint32_t CharSet::Size() const {
    std::uint32_t n = 0;
    // Adding up the lengths is right only because ranges never overlap.
    for (const Range& r : ranges_) n += r.hi - r.lo + 1;
    return n;
}

// Touching ranges are always merged, so equal sets have equal range lists, however they were
// built.
bool CharSet::operator==(const CharSet& other) const {
    return std::equal(ranges_.begin(), ranges_.end(), other.ranges_.begin(), other.ranges_.end(),
                      [](const Range& x, const Range& y) { return x.lo == y.lo && x.hi == y.hi; });
}

const CharSet& WordUnits() {
    static const CharSet word = [] {
        CharSet s;
        // Only units below 0x80 are tried, so no letter beyond ASCII is a word unit here.
        for (char32_t u = 0; u < 0x80; ++u) {
            if (IsWordUnit(static_cast<char16_t>(u))) s.Add(u);
        }
        return s;
    }();
    return word;
}

const CharSet& LineTerminators() {
    static const CharSet terminators = [] {
        CharSet s;
        for (char32_t u : {0x0A, 0x0D, 0x2028, 0x2029}) s.Add(u);
        return s;
    }();
    return terminators;
}

CharSet EscapeSet(std::uint8_t escapes) {
    const CharSet digit = CharSet::Span(U'0', U'9');
    const CharSet& word = WordUnits();
    // White space and line terminators: TAB VT FF, SP, the other space separators, BOM.
    CharSet space = LineTerminators();
    for (char32_t c : {0x09, 0x0B, 0x0C, 0x20, 0xA0, 0x1680, 0x202F, 0x205F, 0x3000, 0xFEFF}) {
        space.Add(c);
    }
    space.AddRange(0x2000, 0x200A);
    // Several flags may be set at once. Each negated escape is complemented on its own before it
    // joins the union, so kEscDigit with kEscNotDigit gives every unit.
    CharSet out;
    if (escapes & kEscDigit) out.AddSet(digit);
    if (escapes & kEscNotDigit) out.AddSet(digit.Complement());
    if (escapes & kEscWord) out.AddSet(word);
    if (escapes & kEscNotWord) out.AddSet(word.Complement());
    if (escapes & kEscSpace) out.AddSet(space);
    if (escapes & kEscNotSpace) out.AddSet(space.Complement());
    return out;
}

namespace {

// Maps one unit to its case key; a unit without an entry is its own key.
struct CaseKeyPair {
    char16_t unit;
    char16_t key;
};
constexpr CaseKeyPair kCaseKeys[] = {
#include "regex/ecma_case_table.inc"
};

// The units of each key that more than one unit has, the key among them.
const std::vector<std::vector<char16_t>>& CaseClasses() {
    static const std::vector<std::vector<char16_t>> classes = [] {
        std::vector<std::vector<char16_t>> out;
        // For each key, the index of its class in out, or -1 before its first pair. Pairs x to K
        // and y to K give the one class K, x, y.
        std::vector<std::int32_t> slot(CharSet::kMax + 1, -1);
        for (const CaseKeyPair& p : kCaseKeys) {
            if (slot[p.key] < 0) {
                slot[p.key] = static_cast<std::int32_t>(out.size());
                out.push_back({p.key});
            }
            out[static_cast<std::size_t>(slot[p.key])].push_back(p.unit);
        }
        return out;
    }();
    return classes;
}

}  // namespace

char16_t EcmaCaseKey(char16_t unit) {
    static const std::vector<char16_t> keys = [] {
        std::vector<char16_t> table(CharSet::kMax + 1);
        // Every unit starts as its own key and the pairs then overwrite some, so the lookup is
        // defined for any char16_t.
        for (std::size_t u = 0; u < table.size(); ++u) table[u] = static_cast<char16_t>(u);
        for (const CaseKeyPair& p : kCaseKeys) table[p.unit] = p.key;
        return table;
    }();
    return keys[unit];
}

CharSet EcmaCaseClosure(const CharSet& set) {
    CharSet out = set;
    for (const std::vector<char16_t>& members : CaseClasses()) {
        bool touched = false;
        // Tests the original set, not the growing one, so units added for one class cannot pull in
        // another.
        for (char16_t u : members) touched = touched || set.Contains(u);
        if (!touched) continue;
        for (char16_t u : members) out.Add(u);
    }
    return out;
}

}  // namespace qm
