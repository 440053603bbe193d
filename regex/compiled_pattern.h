// A parsed ECMAScript pattern made ready to search: compiled for the PCRE2 16-bit JIT where the
// translation matches exactly as ECMAScript does (PcreMatchesExactly), our own ECMAScript matcher
// (ecma_matcher.h) elsewhere, together with what the search needs to know about it: the runs of
// characters worth searching and the RE2 search that finishes runs where backtracking takes too
// long (re2_search.h). One compiled pattern serves any number of threads at once; what it compiles
// only when first needed is compiled once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "regex/ecma_pattern.h"
#include "regex/match_list.h"
#include "regex/re2_search.h"
#include "regex/run_finder.h"

struct pcre2_real_code_16;

namespace qm {

class EcmaProgram;

// Which matcher serves a pattern: PCRE2 where its translation matches exactly as ECMAScript does
// and our own matcher elsewhere, or our own matcher always (for comparing).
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
    // Whether runs are finished by RE2 where backtracking takes too long.
    bool HasRe2Search() const { return re2_ != nullptr; }
    // Whether our own ECMAScript matcher serves the pattern (see ecma_matcher.h).
    bool UsesOwnMatcher() const { return own_ != nullptr; }

  private:
    friend class PcreSearch;
    friend MatchList FindMatches(const CompiledPattern&, std::u16string_view, const ScanOptions&);
    CompiledPattern() = default;
    const EcmaProgram* Fallback() const;

    EcmaPattern info_;
    std::unique_ptr<EcmaProgram> own_;  // set instead of PCRE2's pattern
    std::uint32_t options_ = 0;
    pcre2_real_code_16* code_ = nullptr;
    bool jit_ = false;
    std::uint32_t minLength_ = 0;
    std::unique_ptr<RunFinder> runs_;  // when ScansRuns()
    std::unique_ptr<Re2Search> re2_;   // when ScansRuns() and PCRE2 serves the pattern
    // For a pattern PCRE2 serves: our own matcher, which searches on from where PCRE2 gave up at
    // one of its limits; compiled from the pattern (kept with its flags) when first needed, since
    // few subjects ever need it.
    std::u16string source_;
    bool ignoreCase_ = false;
    bool multiline_ = false;
    mutable std::once_flag fallbackOnce_;
    mutable std::unique_ptr<EcmaProgram> fallback_;
};

}  // namespace qm
