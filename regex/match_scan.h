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
// the subject's length, and it always runs to the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "regex/ecma_pattern.h"
#include "regex/linear_search.h"
#include "regex/match_runs.h"

struct pcre2_real_code_16;

namespace qm {

class EcmaProgram;
struct ScanOptions;

struct MatchList {
    int groups = 0;  // capturing groups of the pattern
    // For each match: start and end of the match, then of each group; -1 when a group took
    // no part. Offsets are UTF-16 code units.
    std::vector<std::int32_t> offsets;
    bool complete = true;  // false when the time budget ran out before the end of the subject
    // True when a start position that hit a limit was given up, so a match starting there
    // may be missing.
    bool skipped = false;
    bool linear = false;  // true when the linear-time engine searched some run

    int Count() const { return static_cast<int>(offsets.size() / Stride()); }
    std::int32_t Start(int match, int group) const { return offsets[Index(match, group)]; }
    std::int32_t End(int match, int group) const { return offsets[Index(match, group) + 1]; }

  private:
    std::size_t Stride() const { return 2 * static_cast<std::size_t>(groups + 1); }
    std::size_t Index(int match, int group) const {
        return static_cast<std::size_t>(match) * Stride() + 2 * static_cast<std::size_t>(group);
    }
};

// Which matcher serves a pattern: the engine where its translation matches exactly as
// ECMAScript does and our own matcher elsewhere, or our own matcher always (for comparing).
enum class MatcherChoice { Auto, Own };

class CompiledPattern {
  public:
    // Nothing when the pattern is not valid ECMAScript or too large to run.
    static std::unique_ptr<CompiledPattern> Compile(std::u16string_view pattern, bool ignoreCase,
                                                    bool multiline,
                                                    MatcherChoice choice = MatcherChoice::Auto);
    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    int GroupCount() const { return info_.groupCount; }
    // Whether matches can be searched for in runs of the pattern's alphabet only.
    bool ScansRuns() const { return !info_.looksAround && minLength_ > 0; }
    // Whether runs are finished by the linear-time engine where backtracking takes too long.
    bool HasLinearSearch() const { return linear_ != nullptr; }
    // Whether our own ECMAScript matcher serves the pattern (see ecma_matcher.h).
    bool UsesOwnMatcher() const { return own_ != nullptr; }

  private:
    friend class Matcher;
    friend MatchList FindMatches(const CompiledPattern&, std::u16string_view, const ScanOptions&);
    CompiledPattern() = default;
    pcre2_real_code_16* Anchored() const;

    EcmaPattern info_;
    std::unique_ptr<EcmaProgram> own_;  // set instead of the engine's pattern
    // For a pattern the engine serves: our own matcher, which searches again a subject where the
    // engine gave up a start position at one of its limits.
    std::unique_ptr<EcmaProgram> fallback_;
    std::uint32_t options_ = 0;
    pcre2_real_code_16* code_ = nullptr;
    bool jit_ = false;
    std::uint32_t minLength_ = 0;
    std::unique_ptr<RunFinder> runs_;       // when ScansRuns()
    std::unique_ptr<LinearSearch> linear_;  // when ScansRuns() and the engine serves the pattern
    // The same pattern anchored at the start position, compiled when first needed (to find the
    // start position at which an unanchored search hit a limit).
    mutable std::once_flag anchoredOnce_;
    mutable pcre2_real_code_16* anchored_ = nullptr;
    mutable bool anchoredJit_ = false;
};

// How the runs of a pattern that the linear-time engine serves are searched: backtracking
// first and the linear-time engine where that takes too long; backtracking alone, with its
// limits; or the linear-time engine alone (the last two for comparing the engines).
enum class LinearUse { Auto, Never, Always };

struct ScanOptions {
    bool global = true;
    std::chrono::milliseconds budget{5000};  // backtracking without a linear-time engine
    bool useRuns = true;                     // false forces the plain loop (for comparing the two)
    LinearUse linear = LinearUse::Auto;
    // Steps our own matcher may take at one start position (about a quarter of a second):
    // deeply nested repetitions can take tens of millions before they find a match, as a script
    // engine would.
    std::uint64_t stepLimit = 50'000'000;
};

// The subject must hold no lone surrogate (see ReplaceLoneSurrogates).
MatchList FindMatches(const CompiledPattern& pattern, std::u16string_view subject,
                      const ScanOptions& options = {});

// Replaces each code unit of a surrogate that is not part of a pair with U+FFFD.
void ReplaceLoneSurrogates(std::u16string& units);

}  // namespace qm
