// Translation of an ECMAScript-3 pattern into a pattern for the PCRE2 engine (compiled in UTF
// mode without UCP) that matches exactly what the ECMAScript pattern matches, together with
// what the matcher needs to know about it.
//
// What the engine's own options cannot express is written out: ^ and $ of multiline matching at
// LF, CR, U+2028 and U+2029; $ otherwise only at the very end; "." excluding those four; every
// escape as ECMAScript reads it; the narrower ECMAScript case equivalence of a few characters
// (the Kelvin sign is no "k"). ECMAScript's repetition rules become small checks that the
// matcher runs as callouts: each repetition of a group starts with its captures undefined (so a
// group that took no part in the last repetition reports nothing, and a back-reference to it
// matches the empty string), and a repetition beyond the minimum that consumes nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/ecma_charset.h"

namespace qm {

struct EcmaCallout {
    enum Kind : std::uint8_t {
        EmptyIteration,  // fail when nothing was consumed since engine group `group` began
        BackrefCurrent,  // fail when ECMAScript group `group` holds a stale capture
        BackrefStale,    // fail unless it does
    };
    Kind kind;
    int group;
};

struct EcmaPattern {
    std::u16string engine;  // the pattern for the engine
    int groupCount = 0;     // capturing groups of the ECMAScript pattern
    // Engine group number of each ECMAScript group (index 0: the whole match, 0).
    std::vector<int> engineGroup;
    // For each ECMAScript group, the engine groups that mark the start of the current
    // iteration of each repetition around it: a capture that begins before one of these marks
    // was made in an earlier iteration and counts as undefined.
    std::vector<std::vector<int>> iterationMarks;
    // Callout n (written (?Cn), or (?C"n") above 255) is callouts[n - 1].
    std::vector<EcmaCallout> callouts;
    // Every character that any match can consume (a superset is allowed).
    CharSet alphabet;
    // Characters of which every match holds at least one; empty when nothing is known.
    CharSet required;
    // Whether a match can depend on characters outside itself or on its surroundings: ^ $ \b
    // \B, lookaheads, back-references.
    bool looksAround = false;
    // Whether the pattern holds a lookahead. The engine's start-of-match optimisation misses
    // matches of such patterns: "(?=X)[A-Z]*X" finds nothing in "ab X", as if it needed the
    // lookahead's character and the last one both.
    bool looksAhead = false;
    // Whether a repetition may go on after an iteration that matched the empty string (one
    // with more iterations allowed than required, around a body that can match empty):
    // engines end such a loop by different rules.
    bool repeatsEmpty = false;
};

namespace ecma {
struct Syntax;
}

// Nothing when the pattern is not valid ECMAScript or exceeds what the engine can express
// (a repetition count above 65535).
std::optional<EcmaPattern> TranslatePattern(std::u16string_view pattern, bool ignoreCase,
                                            bool multiline);
std::optional<EcmaPattern> TranslatePattern(const ecma::Syntax& syntax, bool ignoreCase,
                                            bool multiline);

}  // namespace qm
