// Re2Search: the non-backtracking search that finishes a run when PCRE2 would take too long. It
// runs the PCRE2 pattern (see ecma_pattern.h) through RE2, which matches in time linear in the
// subject and, like PCRE2, reports the leftmost match and the captures of the highest-priority way
// through the pattern (leftmost-first).
//
// It serves only patterns where PCRE2 and RE2 are known to agree. It is made only for patterns
// whose translation PCRE2 matches exactly (PcreMatchesExactly), which hold no repetition that may
// go on after an empty iteration (PCRE2 and RE2 end such loops differently); of those it takes the
// ones without look-around and with only ASCII characters to consume, so that the stretches it
// searches are ASCII. Like PCRE2 it matches case-sensitively: the PCRE2 pattern spells out
// case-insensitive classes.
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

class Re2Search {
  public:
    // Nothing when the pattern is not one it serves (see above), or RE2 rejects it (for example a
    // repetition count above 1000).
    static std::unique_ptr<Re2Search> Make(const EcmaPattern& pattern);
    ~Re2Search();
    Re2Search(const Re2Search&) = delete;
    Re2Search& operator=(const Re2Search&) = delete;

    // The leftmost match at or after `from` in the ASCII text `stretch`. On a match, fills
    // `offsets` with start and end of each PCRE2 group (the whole match first), `unset` for a group
    // that took no part, and returns true.
    bool Find(std::string_view stretch, std::size_t from, std::size_t unset,
              std::vector<std::size_t>& offsets) const;

  private:
    explicit Re2Search(std::unique_ptr<re2::RE2> re);
    std::unique_ptr<re2::RE2> re_;
    int groups_;
};

// Copies `units` into `out` as bytes; false when one of them is not ASCII.
bool NarrowAscii(std::u16string_view units, std::string& out);

}  // namespace qm
