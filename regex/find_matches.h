// Runs a translated ECMAScript pattern over a UTF-16 subject with the PCRE2 16-bit JIT and
// collects its matches the way ECMAScript's global matching does: each match the leftmost one
// at or after the end of the previous match, one code unit further after an empty match.
//
// Patterns that cannot look around (no ^ $ \b \B, lookahead or back-reference) and cannot
// match empty are matched only inside maximal runs of the characters they can consume, and
// only in runs long enough and holding a character that every match needs; the result is the
// same as the plain loop's, found much faster.
//
// Work is bounded. In a run of a pattern that the linear-time engine serves (linear_search.h;
// both harvest patterns), the backtracking engine tries a window of start positions at a time;
// when an attempt hits the match limit or the JIT stack, the rest of that run is searched by
// the linear-time engine, and when the backtracking work of the page exceeds an allowance
// proportional to its length, every run after that is. Both engines find the same matches, so
// a pathological stretch costs linear time and hides nothing.
//
// Elsewhere an attempt at one start position is bounded by the engine's match limit and a
// 1 MiB JIT stack; an attempt that hits either counts as no match at that start position and
// the search goes on from the next one. Such backtracking, which no linear-time engine can
// finish, is bounded by a time budget; when it runs out, the matches found so far are kept. A
// search served by the linear-time engine has no such budget: its work is already bounded by
#pragma once

#include <string_view>

#include "regex/compiled_pattern.h"
#include "regex/match_list.h"

namespace qm {

// The subject must hold no lone surrogate (see ReplaceLoneSurrogates in subject_units.h).
MatchList FindMatches(const CompiledPattern& pattern, std::u16string_view subject,
                      const ScanOptions& options = {});

}  // namespace qm
