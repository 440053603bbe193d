// What a search finds (the offsets of every match and its groups) and how it searches: shared by
// the search over PCRE2 (pcre_search.h) and our own ECMAScript matcher (ecma_matcher.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// Offsets are 32-bit: a subject of this many code units or more is not searched, and its search
// is reported incomplete with no matches.
inline constexpr std::size_t kSubjectUnitsRefused = INT32_MAX;

struct MatchList {
    int groups = 0;  // capturing groups of the pattern
    // For each match: start and end of the match, then of each group; -1 when a group took
    // no part. Offsets are UTF-16 code units.
    std::vector<std::int32_t> offsets;
    // False when a limit cut the search (our own matcher's step or stack limit at a start
    // position, or the time budget): the matches are then those a complete search finds before
    // that start position, and the search went no further.
    bool complete = true;
    bool usedRe2 = false;  // true when RE2 searched some run

    int Count() const { return static_cast<int>(offsets.size() / Stride()); }
    std::int32_t Start(int match, int group) const { return offsets[Index(match, group)]; }
    std::int32_t End(int match, int group) const { return offsets[Index(match, group) + 1]; }

  private:
    std::size_t Stride() const { return 2 * static_cast<std::size_t>(groups + 1); }
    std::size_t Index(int match, int group) const {
        return static_cast<std::size_t>(match) * Stride() + 2 * static_cast<std::size_t>(group);
    }
};

// How the runs of a pattern that RE2 serves are searched: backtracking first and RE2 where that
// takes too long; backtracking alone, with its limits; or RE2 alone (the last two for comparing
// PCRE2 with RE2).
enum class Re2Use { Auto, Never, Always };

struct ScanOptions {
    bool global = true;
    std::chrono::milliseconds budget{5000};  // backtracking that RE2 does not take over
    bool useRuns = true;                     // false forces the plain loop (for comparing the two)
    Re2Use re2 = Re2Use::Auto;
    // Steps our own matcher may take at one start position (one to two seconds): deeply nested
    // repetitions can take hundreds of millions before they find a match, as a script engine
    // would ((?:a*)*b|a over 24 a's takes about 170 million at its first start position). The time
    // budget bounds the search as a whole.
    std::uint64_t stepLimit = 500'000'000;
};

}  // namespace qm
