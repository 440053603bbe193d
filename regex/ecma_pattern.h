// Translation of an ECMAScript-3 pattern into a pattern for PCRE2, together with what the matcher
// needs to know about it (ecma_analysis.h). PCRE2 is compiled without UTF mode and without case
// folding, so it sees what ECMAScript's non-unicode mode sees: code units, each surrogate one of
// them, a lone one included.
//
// What PCRE2's own options cannot express is written out: ^ and $ of multiline matching at LF, CR,
// U+2028 and U+2029; $ otherwise only at the very end; "." excluding those four; every escape as
// ECMAScript reads it; case-insensitive classes as the closure of their members under ECMAScript's
// case table (ecma_charset.h), so PCRE2's own, older tables never take part (the Kelvin sign is no
// "k"; U+A7DA and U+A7DB are a pair). ECMAScript's repetition rules are not written out (each
// iteration starts with the captures of its body undefined; an iteration beyond the minimum that
// consumes nothing fails): the translation matches exactly what the ECMAScript pattern matches
// where PcreMatchesExactly holds, and our own matcher (ecma_matcher.h) serves every other pattern,
// for which only what the translation says about the pattern is of use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "regex/ecma_charset.h"

namespace qm {

struct EcmaPattern {
    // The pattern for PCRE2, whose capturing groups are the ECMAScript pattern's, in the same
    // order.
    std::u16string pcre;
    int groupCount = 0;  // capturing groups of the ECMAScript pattern
    // Every character that any match can consume (a superset is allowed).
    CharSet alphabet;
    // Characters of which every match holds at least one; empty when nothing is known.
    CharSet required;
    // Whether a match can depend on characters outside itself or on its surroundings: ^ $ \b
    // \B, lookaheads, back-references.
    bool looksAround = false;
    // Whether the pattern holds a lookahead. PCRE2's start-of-match optimisation misses matches of
    // such patterns: "(?=X)[A-Z]*X" finds nothing in "ab X", as if it needed the lookahead's
    // character and the last one both.
    bool looksAhead = false;
};

namespace ecma {
struct Syntax;
}

// Nothing when the pattern is not valid ECMAScript or exceeds what PCRE2 can express (a repetition
// count above 65535).
std::optional<EcmaPattern> TranslatePattern(std::u16string_view pattern, bool ignoreCase,
                                            bool multiline);
std::optional<EcmaPattern> TranslatePattern(const ecma::Syntax& syntax, bool ignoreCase,
                                            bool multiline);

}  // namespace qm
