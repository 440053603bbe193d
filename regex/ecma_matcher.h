// A backtracking matcher written from ECMAScript's pattern semantics (non-unicode mode), for the
// patterns whose translation for the engine would match differently (see EngineMatchesExactly).
//
// The parsed pattern becomes a small program of matcher steps. Continuations are the program
// order plus one explicit stack that holds the choice points and, in between them, the old
// value of every capture and counter that was overwritten; failing pops back to the last choice
// point and undoes everything written since. So nothing recurses, however long the subject or
// deep the pattern:
// - a repetition counts its iterations, clears the captures of its body at the start of each
//   iteration, and fails an iteration beyond the minimum that consumed nothing;
// - alternatives are tried in order, greedy repetitions try one more iteration first and lazy
//   ones one fewer;
// - a group's capture is written when the group ends, so a back-reference inside its own group
//   (or to a later group) matches the empty string;
// - a lookahead is atomic: once it holds, its choice points go and its captures stay; a
//   negative one keeps no capture;
// - ignoring case compares ECMAScript's case keys (EcmaCaseKey), in classes and
//   back-references alike; \w \d \b are ASCII, \s is ECMAScript's white space.
//
// Work is bounded: one start position may take a limited number of steps, and the stack of a
// search is limited. The first start position that reaches either ends the search, as does the
// time budget: the matches found before it are kept and the list is marked incomplete
// (MatchList::complete). So a hostile stretch costs one limit, not one per start position.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "regex/ecma_charset.h"
#include "regex/match_list.h"
#include "regex/match_runs.h"

namespace qm {

namespace ecma {
struct Syntax;
}

class EcmaProgram {
  public:
    // Nothing when the pattern is too large to run.
    static std::unique_ptr<EcmaProgram> Compile(const ecma::Syntax& syntax, bool ignoreCase,
                                                bool multiline);

    int GroupCount() const { return groups_; }

    // A set of code units with a quick test for ASCII.
    class UnitSet {
      public:
        UnitSet() = default;
        explicit UnitSet(const CharSet& set);
        bool Contains(char16_t u) const {
            if (u < 0x80) return (ascii_[u >> 6] >> (u & 63)) & 1;
            return ContainsWide(u);
        }

      private:
        bool ContainsWide(char16_t u) const;
        std::uint64_t ascii_[2] = {0, 0};
        std::vector<CharSet::Range> wide_;
    };

    enum class Op : std::uint8_t {
        Set,        // one unit of sets_[a]
        Run,        // min..max units of sets_[a]; lazy when `flag`
        Split,      // go on, and try `a` when that fails
        Jump,       // go to `a`
        Open,       // group `a` begins: register `b` = position
        Close,      // group `a` ends: its capture = register `b` .. position
        LoopInit,   // register `a` (iterations) = 0
        Loop,       // iterations in register `a`: another one (next step) or out (`b`)
        Iterate,    // register `a` = position; clear captures of groups `b`..`c`
        LoopEnd,    // fail an empty iteration beyond the minimum; count it; go to `b`
        LookBegin,  // lookahead whose end is `b`, negative when `flag`; its frame in register `a`
        LookEnd,    // the lookahead's body matched
        LineStart,  // ^
        LineEnd,    // $
        WordBoundary,
        NotWordBoundary,
        Backref,  // what group `a` captured
        Match,
    };

    struct Step {
        Op op;
        bool flag = false;
        std::uint32_t a = 0, b = 0, c = 0;
        std::uint32_t min = 0, max = 0;
    };

  private:
    friend class EcmaSearch;
    EcmaProgram() = default;

    std::vector<Step> steps_;
    std::vector<UnitSet> sets_;
    std::vector<std::uint32_t> cleared_;  // groups that iterations clear, see Op::Iterate
    int groups_ = 0;
    std::uint32_t registers_ = 0;
    bool ignoreCase_ = false;
    bool multiline_ = false;
    // The units that can begin a match; absent when the pattern can match the empty string.
    bool filtered_ = false;
    UnitSet first_;
    std::uint32_t minLength_ = 0;  // the fewest units a match consumes
};

// ECMAScript's global loop over the subject with the program (as FindMatches does); only
// inside the runs that `runs` finds when it is given (for a pattern that cannot look around or
// match empty, every match lies inside one).
// Matches that start before `from` are not looked for.
MatchList FindEcmaMatches(const EcmaProgram& program, std::u16string_view subject,
                          const ScanOptions& options, const RunFinder* runs = nullptr,
                          std::size_t from = 0);

}  // namespace qm
