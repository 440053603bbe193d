// What a parsed ECMAScript pattern can match, judged from its tree: the characters a match can
// consume and the ones every match holds (to search only runs of them), whether a match depends on
// its surroundings, and whether PCRE2's reading of the translation (ecma_pattern.h) matches exactly
// what ECMAScript matches.
#pragma once

#include <optional>

#include "regex/ecma_charset.h"

namespace qm {

namespace ecma {
struct Node;
struct Syntax;
}  // namespace ecma

// Every code unit that a match of n can consume (all of them where a back-reference can).
CharSet Consumable(const ecma::Node& n, bool ignoreCase);

// A set of characters of which every match of n holds one, if such a set is known.
std::optional<CharSet> Required(const ecma::Node& n, bool ignoreCase);

// Whether a match of n can depend on characters outside itself or on its surroundings: ^ $ \b
// \B, lookaheads, back-references.
bool LooksAround(const ecma::Node& n);

// Whether n holds a lookahead.
bool HoldsLookahead(const ecma::Node& n);

// Whether the translation provably matches exactly what ECMAScript matches, captures included,
// judged from the pattern's tree. It does unless the pattern holds
// - a repetition that may go on after an iteration that matched the empty string (a body that can
//   match empty, more iterations allowed than required): ECMAScript fails such an iteration, PCRE2
//   ends the loop;
// - a capturing group in the body of a repetition of more than one iteration that some way through
//   the body leaves out: ECMAScript clears it at each iteration, PCRE2 keeps the last iteration's
//   value;
// - a back-reference inside the group it names, inside a repetition together with that group, or
//   under case-insensitive matching (PCRE2's case folding is not ECMAScript's);
// - a quantified lookahead.
bool PcreMatchesExactly(const ecma::Syntax& syntax, bool ignoreCase);

}  // namespace qm
