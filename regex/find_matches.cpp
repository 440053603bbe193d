#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/find_matches.h"

#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "regex/ecma_matcher.h"
#include "regex/engine_context.h"

namespace qm {
namespace {

// Per start position where the linear-time engine takes over at a limit: far above what an
// ordinary attempt takes, and low enough that one window of attempts stays short.
constexpr std::uint32_t kLinearMatchLimit = 10'000;
// Start positions that one backtracking search of a run may try before the work allowance is
// looked at again.
constexpr std::size_t kWindow = 256;
// Backtracking time a page may take before the linear-time engine searches its remaining runs:
// ten times what ordinary pages take, so that a busy machine seldom reaches it. Wall-clock time
// (a thread's CPU clock costs a system call here); reaching it early changes no match.
constexpr std::chrono::microseconds kAllowanceBase{5000};
constexpr double kAllowanceNanosPerUnit = 50.0;

// Start positions without a limit after which a stretch of positions that hit limits is over.
constexpr int kQuietSteps = 16;

bool IsLimit(int rc) {
    return rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_MATCHLIMIT ||
           rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_NOMEMORY;
}

PCRE2_SIZE StartOf(const PCRE2_SIZE* ovector, std::uint32_t top, int group) {
    return static_cast<std::uint32_t>(group) < top ? ovector[2 * group] : PCRE2_UNSET;
}

}  // namespace

// One search over one subject: the ECMAScript loop, the recovery from limits and the budget.
class Matcher {
  public:
    Matcher(const CompiledPattern& p, std::u16string_view subject, const ScanOptions& options)
        : p_(p),
          subject_(reinterpret_cast<PCRE2_SPTR>(subject.data())),
          length_(subject.size()),
          options_(options),
          started_(std::chrono::steady_clock::now()),
          deadline_(started_ + options.budget),
          data_(pcre2_match_data_create_from_pattern(p.code_, nullptr)),
          context_(ThreadMatchContext()) {
        list_.groups = p.GroupCount();
        if (options.useRuns && options.linear != LinearUse::Never) linear_ = p.linear_.get();
        linearPage_ = options.linear == LinearUse::Always || !p.jit_;
        allowance_ = started_ + kAllowanceBase +
                     std::chrono::nanoseconds(static_cast<std::int64_t>(
                         kAllowanceNanosPerUnit * static_cast<double>(length_)));
        pcre2_set_match_limit(context_, linear_ ? kLinearMatchLimit : kMatchLimit);
    }
    ~Matcher() {
        pcre2_set_offset_limit(context_, PCRE2_UNSET);
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_match_data_free(data_);
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    MatchList Run() {
        if (length_ >= static_cast<std::size_t>(INT32_MAX)) return std::move(list_);
        if (options_.useRuns && p_.runs_) {
            ScanRuns();
        } else {
            SearchFrom(0, length_);
        }
        return std::move(list_);
    }

  private:
    enum class Found { Match, None, Stop };

    // The ECMAScript loop over [from, end): each search starts where the last match ended, one
    // unit later after an empty match. False when searching must stop (not global, budget).
    bool SearchFrom(std::size_t from, std::size_t end) {
        while (from <= end) {
            Found f = linear_ ? SearchRun(from, end) : Search(from, end);
            if (f == Found::Stop) return false;
            if (f == Found::None) return true;
            Record();
            if (!options_.global) return false;
            from = found_[1] == found_[0] ? found_[1] + 1 : found_[1];
        }
        return true;
    }

    void ScanRuns() {
        const std::u16string_view s(reinterpret_cast<const char16_t*>(subject_), length_);
        std::size_t start = 0, end = 0;
        while (p_.runs_->Next(s, end, start, end)) {
            run_ = s.substr(start, end - start);
            runStart_ = start;
            linearRun_ = linearPage_;
            narrowed_ = false;
            if (!SearchFrom(start, end)) return;
        }
    }

    // The leftmost match at or after `from` in the current run, which ends at `end`:
    // backtracking over a window of start positions at a time, until an attempt hits a limit
    // or the page's backtracking allowance is spent; the linear-time engine from there on.
    Found SearchRun(std::size_t from, std::size_t end) {
        while (!linearRun_) {
            const std::size_t last = std::min(end, from + kWindow);
            pcre2_set_offset_limit(context_, last);
            const int rc = Exec(p_.code_, true, from, end);
            const bool done = rc > 0 || (!IsLimit(rc) && last == end);
            if (OverAllowance(done)) linearRun_ = linearPage_ = true;
            if (rc > 0) return Match();
            if (done) return Found::None;
            if (IsLimit(rc)) linearRun_ = true;
            if (!linearRun_) from = last + 1;
        }
        // The linear-time engine's work is bounded by the run's length, so the time budget
        // does not apply to it: however slow the machine, the page is searched to its end.
        list_.linear = true;
        if (!narrowed_ && !(narrowed_ = NarrowAscii(run_, narrow_))) {
            // Cannot happen with an ASCII alphabet; backtrack with limits, unwindowed.
            linear_ = nullptr;
            pcre2_set_offset_limit(context_, PCRE2_UNSET);
            return Search(from, end);
        }
        if (!linear_->Find(narrow_, from - runStart_, PCRE2_UNSET, linearFound_)) {
            return Found::None;
        }
        for (std::size_t& offset : linearFound_) {
            if (offset != PCRE2_UNSET) offset += runStart_;
        }
        found_ = linearFound_.data();
        foundTop_ = static_cast<std::uint32_t>(linearFound_.size() / 2);
        return Found::Match;
    }

    // The leftmost match at or after `from` in the subject cut at `end`. On a limit, steps
    // through the start positions with anchored attempts, skipping each one that hits a limit,
    // until the stretch of such positions is over; then searches on unanchored.
    Found Search(std::size_t from, std::size_t end) {
        for (;;) {
            int rc = Exec(p_.code_, p_.jit_, from, end);
            if (rc > 0) return Match();
            if (OverBudget(!IsLimit(rc))) return Found::Stop;
            if (!IsLimit(rc)) return Found::None;
            list_.skipped = true;
            pcre2_code* anchored = p_.Anchored();
            if (anchored == nullptr) return Found::None;
            std::size_t q = from;
            bool hitLimit = false;
            int quiet = 0;
            for (; q <= end; ++q) {
                rc = Exec(anchored, p_.anchoredJit_, q, end);
                if (rc > 0) return Match();
                if (OverBudget(!IsLimit(rc))) return Found::Stop;
                if (IsLimit(rc)) {
                    hitLimit = true;
                    quiet = 0;
                } else if (hitLimit && ++quiet == kQuietSteps) {
                    break;
                }
            }
            if (q >= end) return Found::None;
            from = q + 1;
        }
    }

    Found Match() {
        found_ = pcre2_get_ovector_pointer(data_);
        foundTop_ = pcre2_get_ovector_count(data_);
        return Found::Match;
    }

    int Exec(pcre2_code* code, bool jit, std::size_t from, std::size_t end) {
        ++calls_;
        if (jit) return pcre2_jit_match(code, subject_, end, from, 0, data_, context_);
        return pcre2_match(code, subject_, end, from, PCRE2_NO_UTF_CHECK, data_, context_);
    }

    // Reads the clock every few calls, and after every limit.
    bool OverBudget(bool routine) {
        if (routine && (calls_ & 15) != 0) return false;
        if (std::chrono::steady_clock::now() < deadline_) return false;
        list_.complete = false;
        return true;
    }

    // Whether backtracking has taken longer than the page's allowance; reads the clock every
    // few routine calls, and after every search that used up its window.
    bool OverAllowance(bool routine) {
        if (routine && (calls_ & 15) != 0) return false;
        return std::chrono::steady_clock::now() > allowance_;
    }

    // The engine's groups are the pattern's, in the same order.
    void Record() {
        for (int g = 0; g <= p_.GroupCount(); ++g) {
            const PCRE2_SIZE start = StartOf(found_, foundTop_, g);
            if (start == PCRE2_UNSET) {
                list_.offsets.push_back(-1);
                list_.offsets.push_back(-1);
            } else {
                list_.offsets.push_back(static_cast<std::int32_t>(start));
                list_.offsets.push_back(static_cast<std::int32_t>(found_[2 * g + 1]));
            }
        }
    }

    const CompiledPattern& p_;
    PCRE2_SPTR subject_;
    std::size_t length_;
    ScanOptions options_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point allowance_;
    pcre2_match_data* data_;
    pcre2_match_context* context_;
    std::uint64_t calls_ = 0;
    MatchList list_;
    // The last match: start and end of each engine group, as many pairs as foundTop_.
    const PCRE2_SIZE* found_ = nullptr;
    std::uint32_t foundTop_ = 0;

    // Searching runs with the linear-time engine: the engine (null when not used), whether
    // it searches every run from now on or the rest of the current one, and that run.
    const LinearSearch* linear_ = nullptr;
    bool linearPage_ = false;
    bool linearRun_ = false;
    std::u16string_view run_;
    std::size_t runStart_ = 0;
    bool narrowed_ = false;
    std::string narrow_;  // the run as bytes, made when the linear-time engine first needs it
    std::vector<std::size_t> linearFound_;
};

MatchList FindMatches(const CompiledPattern& pattern, std::u16string_view subject,
                      const ScanOptions& options) {
    if (pattern.own_) {
        return FindEcmaMatches(*pattern.own_, subject, options,
                               options.useRuns ? pattern.runs_.get() : nullptr);
    }
    const auto started = std::chrono::steady_clock::now();
    MatchList list = Matcher(pattern, subject, options).Run();
    // A start position where the engine hit a limit was given up, so a match there may be
    // missing. Our own matcher finds the same matches as the engine everywhere else and may
    // take far more steps at one position: it searches the subject again within what is left
    // of the budget, and its answer stands unless that runs out first.
    if (!list.skipped || !list.complete) return list;
    const EcmaProgram* fallback = pattern.Fallback();
    const auto left = options.budget - std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started);
    if (fallback != nullptr && left.count() > 0) {
        ScanOptions again = options;
        again.budget = left;
        MatchList exact = FindEcmaMatches(*fallback, subject, again,
                                          options.useRuns ? pattern.runs_.get() : nullptr);
        if (exact.complete) return exact;
    }
    return list;
}

}  // namespace qm
