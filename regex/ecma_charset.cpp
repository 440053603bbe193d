#include "regex/ecma_charset.h"

#include <algorithm>
#include <iterator>

namespace qm {

CharSet CharSet::Span(char32_t lo, char32_t hi) {
    CharSet s;
    s.AddRange(lo, hi);
    return s;
}

void CharSet::AddRange(char32_t lo, char32_t hi) {
    hi = std::min(hi, kMax);
    if (lo > hi) return;
    // Merge with every range that overlaps or touches [lo, hi].
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), lo,
                                  [](const Range& r, char32_t v) { return r.hi + 1 < v; });
    auto last = first;
    while (last != ranges_.end() && last->lo <= hi + 1) {
        lo = std::min(lo, last->lo);
        hi = std::max(hi, last->hi);
        ++last;
    }
    first = ranges_.erase(first, last);
    ranges_.insert(first, Range{lo, hi});
}

void CharSet::AddSet(const CharSet& other) {
    for (const Range& r : other.ranges_) AddRange(r.lo, r.hi);
}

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
        if (a->hi < b->hi) {
            ++a;
        } else {
            ++b;
        }
    }
    return out;
}

bool CharSet::Contains(char32_t c) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t v, const Range& r) { return v < r.lo; });
    return it != ranges_.begin() && std::prev(it)->hi >= c;
}

std::uint32_t CharSet::Size() const {
    std::uint32_t n = 0;
    for (const Range& r : ranges_) n += r.hi - r.lo + 1;
    return n;
}

bool CharSet::operator==(const CharSet& other) const {
    return std::equal(ranges_.begin(), ranges_.end(), other.ranges_.begin(), other.ranges_.end(),
                      [](const Range& x, const Range& y) { return x.lo == y.lo && x.hi == y.hi; });
}

CharSet EscapeSet(std::uint8_t escapes) {
    CharSet digit = CharSet::Span(U'0', U'9');
    CharSet word = digit;
    word.AddRange(U'A', U'Z');
    word.AddRange(U'a', U'z');
    word.Add(U'_');
    // White space and line terminators: TAB LF VT FF CR, the space separators, BOM.
    CharSet space = CharSet::Span(U'\t', U'\r');
    for (char32_t c : {0x20, 0xA0, 0x1680, 0x202F, 0x205F, 0x3000, 0xFEFF}) space.Add(c);
    space.AddRange(0x2000, 0x200A);
    space.AddRange(0x2028, 0x2029);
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

// Each special character with its ECMAScript canonical form (its upper case, unless that is
// several characters or an ASCII one for a non-ASCII character) and the smallest member of its
// set of engine-equivalent characters. Derived by comparing the engine's caseless matching of
// every BMP character with the ECMAScript rule over the Unicode 14 data.
struct Special {
    char16_t code;
    char16_t ecmaCanonical;
    char16_t engineClass;
};
constexpr Special kSpecials[] = {
    {0x004B, 0x004B, 0x004B}, {0x0053, 0x0053, 0x0053}, {0x006B, 0x004B, 0x004B},
    {0x0073, 0x0053, 0x0053}, {0x00C5, 0x00C5, 0x00C5}, {0x00DF, 0x00DF, 0x00DF},
    {0x00E5, 0x00C5, 0x00C5}, {0x017F, 0x017F, 0x0053}, {0x0398, 0x0398, 0x0398},
    {0x03A9, 0x03A9, 0x03A9}, {0x03B8, 0x0398, 0x0398}, {0x03C9, 0x03A9, 0x03A9},
    {0x03D1, 0x0398, 0x0398}, {0x03F4, 0x03F4, 0x0398}, {0x1E9E, 0x1E9E, 0x00DF},
    {0x1F80, 0x1F80, 0x1F80}, {0x1F81, 0x1F81, 0x1F81}, {0x1F82, 0x1F82, 0x1F82},
    {0x1F83, 0x1F83, 0x1F83}, {0x1F84, 0x1F84, 0x1F84}, {0x1F85, 0x1F85, 0x1F85},
    {0x1F86, 0x1F86, 0x1F86}, {0x1F87, 0x1F87, 0x1F87}, {0x1F88, 0x1F88, 0x1F80},
    {0x1F89, 0x1F89, 0x1F81}, {0x1F8A, 0x1F8A, 0x1F82}, {0x1F8B, 0x1F8B, 0x1F83},
    {0x1F8C, 0x1F8C, 0x1F84}, {0x1F8D, 0x1F8D, 0x1F85}, {0x1F8E, 0x1F8E, 0x1F86},
    {0x1F8F, 0x1F8F, 0x1F87}, {0x1F90, 0x1F90, 0x1F90}, {0x1F91, 0x1F91, 0x1F91},
    {0x1F92, 0x1F92, 0x1F92}, {0x1F93, 0x1F93, 0x1F93}, {0x1F94, 0x1F94, 0x1F94},
    {0x1F95, 0x1F95, 0x1F95}, {0x1F96, 0x1F96, 0x1F96}, {0x1F97, 0x1F97, 0x1F97},
    {0x1F98, 0x1F98, 0x1F90}, {0x1F99, 0x1F99, 0x1F91}, {0x1F9A, 0x1F9A, 0x1F92},
    {0x1F9B, 0x1F9B, 0x1F93}, {0x1F9C, 0x1F9C, 0x1F94}, {0x1F9D, 0x1F9D, 0x1F95},
    {0x1F9E, 0x1F9E, 0x1F96}, {0x1F9F, 0x1F9F, 0x1F97}, {0x1FA0, 0x1FA0, 0x1FA0},
    {0x1FA1, 0x1FA1, 0x1FA1}, {0x1FA2, 0x1FA2, 0x1FA2}, {0x1FA3, 0x1FA3, 0x1FA3},
    {0x1FA4, 0x1FA4, 0x1FA4}, {0x1FA5, 0x1FA5, 0x1FA5}, {0x1FA6, 0x1FA6, 0x1FA6},
    {0x1FA7, 0x1FA7, 0x1FA7}, {0x1FA8, 0x1FA8, 0x1FA0}, {0x1FA9, 0x1FA9, 0x1FA1},
    {0x1FAA, 0x1FAA, 0x1FA2}, {0x1FAB, 0x1FAB, 0x1FA3}, {0x1FAC, 0x1FAC, 0x1FA4},
    {0x1FAD, 0x1FAD, 0x1FA5}, {0x1FAE, 0x1FAE, 0x1FA6}, {0x1FAF, 0x1FAF, 0x1FA7},
    {0x1FB3, 0x1FB3, 0x1FB3}, {0x1FBC, 0x1FBC, 0x1FB3}, {0x1FC3, 0x1FC3, 0x1FC3},
    {0x1FCC, 0x1FCC, 0x1FC3}, {0x1FF3, 0x1FF3, 0x1FF3}, {0x1FFC, 0x1FFC, 0x1FF3},
    {0x2126, 0x2126, 0x03A9}, {0x212A, 0x212A, 0x004B}, {0x212B, 0x212B, 0x00C5},
};

// The specials x for which some member m of set has key(m) == key(x).
template <typename Key>
CharSet ClosureOfSpecials(const CharSet& set, Key key) {
    CharSet out;
    for (const Special& m : kSpecials) {
        if (!set.Contains(m.code)) continue;
        for (const Special& x : kSpecials) {
            if (key(x) == key(m)) out.Add(x.code);
        }
    }
    return out;
}

}  // namespace

const CharSet& CaseSpecials() {
    static const CharSet specials = [] {
        CharSet s;
        for (const Special& x : kSpecials) s.Add(x.code);
        return s;
    }();
    return specials;
}

CharSet EcmaCaseClosureOfSpecials(const CharSet& set) {
    return ClosureOfSpecials(set, [](const Special& s) { return s.ecmaCanonical; });
}

char16_t EcmaCaseKey(char16_t unit) {
    static const std::vector<char16_t> keys = [] {
        std::vector<char16_t> table(CharSet::kMax + 1);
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
        for (char16_t u : members) touched = touched || set.Contains(u);
        if (!touched) continue;
        for (char16_t u : members) out.Add(u);
    }
    return out;
}

CharSet CaseInsensitiveCover(const CharSet& set) {
    CharSet out = set;
    CharSet upper = set.Intersect(CharSet::Span(U'A', U'Z'));
    CharSet lower = set.Intersect(CharSet::Span(U'a', U'z'));
    for (const auto& r : upper.Ranges()) out.AddRange(r.lo + 32, r.hi + 32);
    for (const auto& r : lower.Ranges()) out.AddRange(r.lo - 32, r.hi - 32);
    if (set.Intersects(CharSet::Span(0x80, CharSet::kMax))) out.AddRange(0x80, CharSet::kMax);
    return out;
}

}  // namespace qm
