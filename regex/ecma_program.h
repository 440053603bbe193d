// The program our own ECMAScript matcher runs (ecma_matcher.h): a parsed pattern compiled into
// a list of steps (ecma_compiler.cpp), each a struct of its own kind with named operands.
//
// A step either succeeds, and the matcher goes on with the step after it unless the step says
// otherwise (Goto, LoopHead, LoopTail), or fails, and the matcher backtracks to the last choice
// point on its stack. The program ends with one Accept.
//
// Registers. Each group, repetition and lookahead owns registers of its own, numbered by the
// compiler and never shared: a group the position it began at, a repetition its iteration count
// and the position its current iteration began at, a lookahead the height of the stack when it
// began. Every write to a register or a capture goes through the matcher's undo log (an entry on
// the stack holding the old value), so backtracking past a write restores what was there; a
// register is read only by steps of the construct that owns it.
//
// Layout rules the matcher relies on:
// - a MatchRun step's backtracking entries name the step; matching goes on at the step after it;
// - a LookStart names its LookEnd, and a negative lookahead whose body fails goes on at the step
//   after that LookEnd.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "regex/ecma_charset.h"

namespace qm {

namespace ecma {
struct Syntax;
}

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

namespace step {

inline constexpr std::uint32_t kNoLimit = UINT32_MAX;  // a repetition without upper bound

// One unit of sets[set].
struct MatchUnit {
    std::uint32_t set;
};
// From min to max units of sets[set], as many as possible first (or as few when lazy).
struct MatchRun {
    std::uint32_t set;
    std::uint32_t min;
    std::uint32_t max;
    bool lazy;
};
// A choice point: go on, and resume at `alternative` when what follows fails.
struct Fork {
    std::uint32_t alternative;
};
struct Goto {
    std::uint32_t target;
};
// A capturing group begins: startRegister = position.
struct GroupOpen {
    std::uint32_t startRegister;
};
// It ends: its capture becomes startRegister .. position.
struct GroupClose {
    std::uint32_t group;
    std::uint32_t startRegister;
};
// A repetition begins: countRegister = 0; fails at once where fewer than leastUnits remain.
struct LoopInit {
    std::uint32_t countRegister;
    std::uint32_t leastUnits;
};
// Before each iteration: with countRegister iterations done, leave (go to exit) once max are
// done, iterate while fewer than min are, else try both in the order greed says.
struct LoopHead {
    std::uint32_t countRegister;
    std::uint32_t min;
    std::uint32_t max;
    bool lazy;
    std::uint32_t exit;
};
// An iteration begins: clears the captures of the groups cleared[firstCleared, endCleared), and
// records the position in startRegister when the body can match empty (recordStart).
struct IterationStart {
    std::uint32_t startRegister;
    bool recordStart;
    std::uint32_t firstCleared;
    std::uint32_t endCleared;
};
// An iteration ends: fails one beyond the minimum that consumed nothing (checksEmpty: the body
// can match empty), counts it (up to the minimum only, when there is no maximum), goes to head.
struct LoopTail {
    std::uint32_t countRegister;
    std::uint32_t startRegister;
    std::uint32_t min;
    std::uint32_t max;
    bool checksEmpty;
    std::uint32_t head;
};
// A lookahead begins; frameRegister = the stack's height. Its LookEnd is at `end`.
struct LookStart {
    std::uint32_t frameRegister;
    bool negative;
    std::uint32_t end;
};
// Its body matched: a positive lookahead drops the body's choice points and goes back to where
// it began; a negative one fails.
struct LookEnd {
    std::uint32_t frameRegister;
    bool negative;
};
struct LineStart {};  // ^
struct LineEnd {};    // $
struct WordBoundary {
    bool negated;  // \B rather than \b
};
// What group `group` captured, again (the empty string when it has no capture).
struct Backref {
    std::uint32_t group;
};
struct Accept {};

}  // namespace step

using Step = std::variant<step::MatchUnit, step::MatchRun, step::Fork, step::Goto, step::GroupOpen,
                          step::GroupClose, step::LoopInit, step::LoopHead, step::IterationStart,
                          step::LoopTail, step::LookStart, step::LookEnd, step::LineStart,
                          step::LineEnd, step::WordBoundary, step::Backref, step::Accept>;

class EcmaProgram {
  public:
    // Nothing when the pattern is too large to run (ecma_compiler.cpp).
    static std::unique_ptr<EcmaProgram> Compile(const ecma::Syntax& syntax, bool ignoreCase,
                                                bool multiline);

    int GroupCount() const { return groups; }

    std::vector<Step> steps;
    std::vector<UnitSet> sets;
    std::vector<std::uint32_t> cleared;  // groups that iterations clear (IterationStart)
    int groups = 0;
    std::uint32_t registers = 0;
    bool ignoreCase = false;
    bool multiline = false;
    // The units that can begin a match; not used (filtered false) when the pattern can match
    // the empty string.
    bool filtered = false;
    UnitSet first;
    std::uint32_t minLength = 0;  // the fewest units a match consumes
};

}  // namespace qm
