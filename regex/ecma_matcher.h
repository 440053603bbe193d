// A backtracking matcher written from ECMAScript's pattern semantics (non-unicode mode), for the
// patterns whose translation for PCRE2 would match differently (see PcreMatchesExactly).
//
// The parsed pattern becomes a small program of typed steps (ecma_program.h, compiled in
// ecma_compiler.cpp). Continuations are the program order plus one explicit stack that holds
// the choice points and, in between them, the old value of every capture and register that was
// overwritten; failing pops back to the last choice point and undoes everything written since.
// So nothing recurses, however long the subject or deep the pattern:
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

#include <cstddef>
#include <string_view>

#include "regex/ecma_program.h"
#include "regex/match_list.h"
#include "regex/run_finder.h"

namespace qm {

// ECMAScript's global loop over the subject with the program (as FindMatches does); only
// inside the runs that `runs` finds when it is given (for a pattern that cannot look around or
// match empty, every match lies inside one). Matches that start before `from` are not looked
// for.
MatchList FindEcmaMatches(const EcmaProgram& program, std::u16string_view subject,
                          const ScanOptions& options, const RunFinder* runs = nullptr,
                          std::size_t from = 0);

}  // namespace qm
