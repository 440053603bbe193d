// Finds the stretches of a subject where a pattern that cannot look around may match: maximal
// runs of the characters the pattern can consume ("alphabet") that are at least as long as its
// shortest match and hold one of the characters every match needs. Every match of such a
// pattern lies inside one of these runs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/ecma_charset.h"

namespace qm {

class RunFinder {
  public:
    // `required` may be empty (nothing known).
    RunFinder(const CharSet& alphabet, const CharSet& required, std::uint32_t minLength);

    // The next such run [start, end) that begins at or after `from`, where `from` is 0 or the
    // end of an earlier run; false when there is none.
    bool Next(std::u16string_view s, std::size_t from, std::size_t& start, std::size_t& end) const;

    struct Span {
        char16_t lo;
        char16_t width;  // hi - lo
    };

  private:
    // How candidates are found: by looking for a rare required unit, for a stretch of
    // minLength alphabet units, or unit by unit.
    enum class Mode { Required, Length, Units };

    bool InAlphabet(char16_t u) const { return (!ascii_ || u < 0x80) && inAlphabet_[u]; }
    // A unit at or after i that may lie in such a run; the end of the subject when none does.
    std::size_t NextCandidate(std::u16string_view s, std::size_t i) const;
    std::size_t NextStretch(std::u16string_view s, std::size_t i) const;
    bool HoldsRequired(std::u16string_view s, std::size_t start, std::size_t end) const;

    Mode mode_ = Mode::Units;
    std::vector<std::uint8_t> inAlphabet_;  // one entry per code unit
    std::vector<std::uint8_t> isRequired_;  // one entry per code unit
    std::vector<Span> alphabetSpans_;
    std::vector<Span> requiredSpans_;
    bool ascii_ = false;  // the alphabet is ASCII only
    bool useRequired_ = false;
    std::uint32_t minLength_;
};

}  // namespace qm
