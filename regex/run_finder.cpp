/*
 * Scans UTF-16 text for maximal runs of alphabet units in two steps: a quick search proposes one
 * position, then the run is grown around it in both directions and checked. The constructor turns
 * both sets into lookup tables and span lists and fixes the search strategy, so later calls only
 * read that state and the caller carries the position between them. Vector searches take whole
 * blocks and finish the tail unit by unit through the tables.
 */
#include "regex/run_finder.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {
namespace {

// Bounds the arrays in SpanTest, which does not check its input; the constructor picks a vector
// mode only for sets within this limit.
constexpr std::size_t kMaxVectorSpans = 8;
// A required set this small is rare enough in text to look for it first.
constexpr std::uint32_t kRareRequired = 4;

std::vector<std::uint8_t> Table(const CharSet& set) {
    std::vector<std::uint8_t> table(CharSet::kMax + 1, 0);
    for (const CharSet::Range& r : set.Ranges()) {
        // The counter is wider than 16 bits, so the loop still ends when r.hi is 0xFFFF.
        for (char32_t u = r.lo; u <= r.hi; ++u) table[u] = 1;
    }
    return table;
}

std::vector<RunFinder::Span> Spans(const CharSet& set) {
    std::vector<RunFinder::Span> spans;
    for (const CharSet::Range& r : set.Ranges()) {
        spans.push_back({static_cast<char16_t>(r.lo), static_cast<char16_t>(r.hi - r.lo)});
    }
    return spans;
}

#if defined(__SSE2__)
constexpr bool kVectors = true;

// Membership of 8 code units in a set of spans, as 0xFFFF or 0 per unit.
class SpanTest {
  public:
    explicit SpanTest(const std::vector<RunFinder::Span>& spans) : count_(spans.size()) {
        for (std::size_t k = 0; k < count_; ++k) {
            lo_[k] = _mm_set1_epi16(static_cast<short>(spans[k].lo));
            width_[k] = _mm_set1_epi16(static_cast<short>(spans[k].width));
        }
    }
    // Reads 8 units from p, which need not be aligned. For a span a..z (lo 0x61, width 25), 'c'
    // gives offset 2, which saturates to 0 and matches; 'A' wraps to 0xFFE0 and does not.
    __m128i operator()(const char16_t* p) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i zero = _mm_setzero_si128();
        __m128i in = zero;
        for (std::size_t k = 0; k < count_; ++k) {
            // u - lo <= width, unsigned: subtracting width with saturation leaves zero.
            const __m128i offset = _mm_sub_epi16(v, lo_[k]);
            in = _mm_or_si128(in, _mm_cmpeq_epi16(_mm_subs_epu16(offset, width_[k]), zero));
        }
        return in;
    }
    // One bit per unit for 64 units.
    std::uint64_t Mask64(const char16_t* p) const {
        std::uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            // Signed packing turns 0xFFFF (-1) into 0xFF and keeps 0, in unit order, so bit j of
            // the result stands for p[j].
            const __m128i bytes = _mm_packs_epi16((*this)(p + 16 * k), (*this)(p + 16 * k + 8));
            mask |= static_cast<std::uint64_t>(_mm_movemask_epi8(bytes) & 0xFFFF) << (16 * k);
        }
        return mask;
    }

  private:
    __m128i lo_[kMaxVectorSpans];
    __m128i width_[kMaxVectorSpans];
    std::size_t count_;
};
#else
constexpr bool kVectors = false;
#endif

}  // namespace

RunFinder::RunFinder(const CharSet& alphabet, const CharSet& required, std::uint32_t minLength)
    : inAlphabet_(Table(alphabet)),
      alphabetSpans_(Spans(alphabet)),
      ascii_(alphabet.Empty() || alphabet.Ranges().back().hi < 0x80),
      // A requirement helps only when it is narrower than the alphabet.
      useRequired_(!required.Empty() && required.Size() < alphabet.Size()),
      minLength_(std::max<std::uint32_t>(minLength, 1)) {
    if (useRequired_) {
        isRequired_ = Table(required);
        requiredSpans_ = Spans(required);
    }
    // With neither vector mode chosen, mode_ stays Units and the tables do all the work.
    if (kVectors && useRequired_ && required.Size() <= kRareRequired &&
        requiredSpans_.size() <= kMaxVectorSpans) {
        mode_ = Mode::Required;
    } else if (kVectors && alphabetSpans_.size() <= kMaxVectorSpans) {
        mode_ = Mode::Length;
    }
}

bool RunFinder::Next(std::u16string_view s, std::size_t from, std::size_t& start,
                     std::size_t& end) const {
    for (;;) {
        const std::size_t hit = NextCandidate(s, from);
        if (hit >= s.size()) return false;
        // In Length mode the hit is the last unit of a stretch, so the start lies behind it: with
        // minLength 3 and a run at 10..15, the hit is 12 and the result [10, 16).
        start = hit;
        while (start > from && InAlphabet(s[start - 1])) --start;
        end = hit + 1;
        while (end < s.size() && InAlphabet(s[end])) ++end;
        // The length is tested again because the search caps it at 64: with minLength 100, a run
        // of 80 is proposed and rejected here. In Required mode the hit itself is a required unit.
        if (end - start >= minLength_ &&
            (mode_ == Mode::Required || !useRequired_ || HoldsRequired(s, start, end))) {
            return true;
        }
        from = end;
    }
}

// Needs useRequired_, since isRequired_ is empty otherwise.
bool RunFinder::HoldsRequired(std::u16string_view s, std::size_t start, std::size_t end) const {
    for (std::size_t i = start; i < end; ++i) {
        if (isRequired_[s[i]]) return true;
    }
    return false;
}

std::size_t RunFinder::NextCandidate(std::u16string_view s, std::size_t i) const {
    const char16_t* p = s.data();
    const std::size_t n = s.size();
#if defined(__SSE2__)
    if (mode_ == Mode::Required) {
        const SpanTest required(requiredSpans_);
        for (; i + 8 <= n; i += 8) {
            const int mask = _mm_movemask_epi8(required(p + i));
            // The byte mask has two bits per unit, hence the halving: a first match at unit 3 sets
            // bits 6 and 7, and 6 / 2 = 3.
            if (mask != 0)
                return i +
                       static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / 2;
        }
        while (i < n && !isRequired_[p[i]]) ++i;
        return i;
    }
    if (mode_ == Mode::Length) return NextStretch(s, i);
#endif
    const std::vector<std::uint8_t>& target = useRequired_ ? isRequired_ : inAlphabet_;
    while (i < n && !target[p[i]]) ++i;
    return i;
}

// The last unit of the first stretch of minLength alphabet units (at most 64) at or after i.
std::size_t RunFinder::NextStretch(std::u16string_view s, std::size_t i) const {
    const char16_t* p = s.data();
    const std::size_t n = s.size();
    const std::uint32_t k = std::min<std::uint32_t>(minLength_, 64);
    std::uint64_t previous = 0;  // the mask of the 64 units before i
#if defined(__SSE2__)
    const SpanTest alphabet(alphabetSpans_);
    for (; i + 64 <= n; i += 64) {
        const std::uint64_t mask = alphabet.Mask64(p + i);
        // Bit j stays set when units j - k + 1 .. j are all in the alphabet.
        std::uint64_t ends = mask;
        // The shift stays within 1..63, so neither shift reaches the undefined 64. With k = 3, two
        // alphabet units ending the previous block and one opening this block leave bit 0 set.
        for (std::uint32_t shift = 1; shift < k && ends != 0; ++shift) {
            ends &= (mask << shift) | (previous >> (64 - shift));
        }
        if (ends != 0) return i + static_cast<std::size_t>(std::countr_zero(ends));
        previous = mask;
    }
#endif
    // The top bit of previous is the unit just before i, so its leading ones are the stretch that
    // the tail continues.
    std::uint32_t stretch = static_cast<std::uint32_t>(std::countl_one(previous));
    for (; i < n; ++i) {
        stretch = InAlphabet(p[i]) ? stretch + 1 : 0;
        if (stretch >= k) return i;
    }
    return n;
}

}  // namespace qm
