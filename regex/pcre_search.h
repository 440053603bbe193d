// Runs a translated ECMAScript pattern over a UTF-16 subject with the PCRE2 16-bit JIT and
// collects its matches the way ECMAScript's global matching does: each match the leftmost one
// at or after the end of the previous match, one code unit further after an empty match.
//
// Patterns that cannot look around (no ^ $ \b \B, lookahead or back-reference) and cannot
// match empty are matched only inside maximal runs of the characters they can consume, and
// only in runs long enough and holding a character that every match needs; the result is the
// same as the plain loop's, found much faster.
//
// Work is bounded. In a run of a pattern that RE2 serves (re2_search.h; both harvest patterns),
// PCRE2 tries a window of start positions at a time; when an attempt hits the match limit or the
// JIT stack, the rest of that run is searched by RE2, and when the backtracking work of the page
// exceeds an allowance proportional to its length, every run after that is. PCRE2 and RE2 find the
// same matches, so a pathological stretch costs linear time and hides nothing.
//
// Elsewhere an attempt at one start position is bounded by PCRE2's match limit and a 1 MiB JIT
// stack. When an attempt hits either, our own matcher (ecma_matcher.h), which finds the same
// matches and allows far more work, searches on from the start position PCRE2's search began at.
// Such backtracking, which no linear-time engine can finish, is bounded by our matcher's limits and
// a time budget: the first start position cut by one ends the search, the matches before it are
// kept and the list is marked incomplete (MatchList::complete). A search served by RE2 has no such
// budget: its work is already bounded by the page's length.
#pragma once

#include <string_view>

#include "regex/compiled_pattern.h"
#include "regex/match_list.h"

namespace qm {

// The subject is any sequence of UTF-16 code units; lone surrogates are units like any other.
MatchList FindMatches(const CompiledPattern& pattern, std::u16string_view subject,
                      const ScanOptions& options = {});

}  // namespace qm
