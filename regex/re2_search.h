// The non-backtracking engine that finishes a search when the backtracking one would take too
// long. It runs the engine pattern (see ecma_pattern.h) through RE2, which matches in time
// linear in the subject and, like the backtracking engine, reports the leftmost match and the
// captures of the highest-priority way through the pattern (leftmost-first).
//
// It serves only patterns where both engines are known to agree. It is made only for patterns
// whose translation the backtracking engine matches exactly (EngineMatchesExactly), which hold
// no repetition that may go on after an empty iteration (the engines end such loops
// differently); of those it takes the ones without look-around and with only ASCII characters
// to consume, so that the stretches it searches are ASCII. Like the backtracking engine it
// matches case-sensitively: the engine pattern spells out case-insensitive classes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/ecma_pattern.h"

namespace re2 {
class RE2;
}

namespace qm {

class LinearSearch {
  public:
    // Nothing when the pattern is not one the engine serves, or RE2 rejects it (for example a
    // repetition count above 1000).
    static std::unique_ptr<LinearSearch> Make(const EcmaPattern& pattern);
    ~LinearSearch();
    LinearSearch(const LinearSearch&) = delete;
    LinearSearch& operator=(const LinearSearch&) = delete;

    // The leftmost match at or after `from` in the ASCII text `stretch`. On a match, fills
    // `offsets` with start and end of each engine group (the whole match first), `unset` for a
    // group that took no part, and returns true.
    bool Find(std::string_view stretch, std::size_t from, std::size_t unset,
              std::vector<std::size_t>& offsets) const;

  private:
    explicit LinearSearch(std::unique_ptr<re2::RE2> re);
    std::unique_ptr<re2::RE2> re_;
    int groups_;
};

// Copies `units` into `out` as bytes; false when one of them is not ASCII.
bool NarrowAscii(std::u16string_view units, std::string& out);

}  // namespace qm
