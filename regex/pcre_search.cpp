#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/pcre_search.h"

#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "regex/ecma_matcher.h"
#include "regex/pcre_context.h"

namespace qm {
namespace {

// Per start position where RE2 takes over at a limit: far above what an ordinary attempt takes, and
// low enough that one window of attempts stays short.
constexpr std::uint32_t kMatchLimitBeforeRe2 = 10'000;
// Start positions that one backtracking search of a run may try before the work allowance is
// looked at again.
constexpr std::size_t kWindow = 256;
// Backtracking time a page may take before RE2 searches its remaining runs: ten times what ordinary
// pages take, so that a busy machine seldom reaches it. Wall-clock time (a thread's CPU clock costs
// a system call here); reaching it early changes no match.
constexpr std::chrono::microseconds kAllowanceBase{5000};
constexpr double kAllowanceNanosPerUnit = 50.0;
// The clock is read at one PCRE2 call in this many (a power of two), and after every limit.
constexpr std::uint64_t kCallsPerClockRead = 16;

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
class PcreSearch {
  public:
    PcreSearch(const CompiledPattern& p, std::u16string_view subject, const ScanOptions& options)
        : p_(p),
          subject_(reinterpret_cast<PCRE2_SPTR>(subject.data())),
          length_(subject.size()),
          options_(options),
          started_(std::chrono::steady_clock::now()),
          deadline_(started_ + options.budget),
          data_(pcre2_match_data_create_from_pattern(p.code_, nullptr)),
          context_(ThreadMatchContext()) {
        list_.groups = p.GroupCount();
        if (options.useRuns && options.re2 != Re2Use::Never) re2_ = p.re2_.get();
        re2Page_ = options.re2 == Re2Use::Always || !p.jit_;
        allowance_ = started_ + kAllowanceBase +
                     std::chrono::nanoseconds(static_cast<std::int64_t>(
                         kAllowanceNanosPerUnit * static_cast<double>(length_)));
        if (context_ != nullptr) {
            pcre2_set_match_limit(context_, re2_ ? kMatchLimitBeforeRe2 : kMatchLimit);
        }
    }
    ~PcreSearch() {
        if (context_ != nullptr) {
            pcre2_set_offset_limit(context_, PCRE2_UNSET);
            pcre2_set_match_limit(context_, kMatchLimit);
        }
        pcre2_match_data_free(data_);
    }
    PcreSearch(const PcreSearch&) = delete;
    PcreSearch& operator=(const PcreSearch&) = delete;

    // The start position from which the search was cut (see Search); none when it was not.
    std::optional<std::size_t> CutFrom() const { return cutFrom_; }

    MatchList Run() {
        if (length_ >= kSubjectUnitsRefused) {
            list_.complete = false;
            return std::move(list_);
        }
        if (data_ == nullptr || context_ == nullptr) {
            // No memory for PCRE2's match data or match context: our own matcher searches the whole
            // subject instead.
            cutFrom_ = 0;
            return std::move(list_);
        }
        if (options_.useRuns && p_.runs_) {
            ScanRuns();
        } else {
            SearchFrom(0, length_);
        }
        return std::move(list_);
    }

  private:
    enum class Found { Match, None, Stop, Cut };

    // The ECMAScript loop over [from, end): each search starts where the last match ended, one
    // unit later after an empty match. False when searching must stop (not global, budget, a
    // cut).
    bool SearchFrom(std::size_t from, std::size_t end) {
        while (from <= end) {
            Found f = re2_ ? SearchRun(from, end) : Search(from, end);
            if (f == Found::Stop || f == Found::Cut) return false;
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
            re2Run_ = re2Page_;
            narrowed_ = false;
            if (!SearchFrom(start, end)) return;
        }
    }

    // The leftmost match at or after `from` in the current run, which ends at `end`: backtracking
    // over a window of start positions at a time, until an attempt hits a limit or the page's
    // backtracking allowance is spent; RE2 from there on.
    Found SearchRun(std::size_t from, std::size_t end) {
        while (!re2Run_) {
            const std::size_t last = std::min(end, from + kWindow);
            pcre2_set_offset_limit(context_, last);
            const int rc = Exec(p_.code_, true, from, end);
            const bool done = rc > 0 || (!IsLimit(rc) && last == end);
            if (OverAllowance(done)) re2Run_ = re2Page_ = true;
            if (rc > 0) return Match();
            if (done) return Found::None;
            if (IsLimit(rc)) re2Run_ = true;
            if (!re2Run_) from = last + 1;
        }
        // RE2's work is bounded by the run's length, so the time budget does not apply to it:
        // however slow the machine, the page is searched to its end.
        list_.usedRe2 = true;
        if (!narrowed_ && !(narrowed_ = NarrowAscii(run_, narrow_))) {
            // Cannot happen with an ASCII alphabet; backtrack with limits, unwindowed.
            re2_ = nullptr;
            pcre2_set_offset_limit(context_, PCRE2_UNSET);
            return Search(from, end);
        }
        if (!re2_->Find(narrow_, from - runStart_, PCRE2_UNSET, re2Found_)) {
            return Found::None;
        }
        for (std::size_t& offset : re2Found_) {
            if (offset != PCRE2_UNSET) offset += runStart_;
        }
        found_ = re2Found_.data();
        foundTop_ = static_cast<std::uint32_t>(re2Found_.size() / 2);
        return Found::Match;
    }

    // The leftmost match at or after `from` in the subject cut at `end`. Cut when an attempt at
    // some start position at or after `from` hits a limit: whether a match starts there is then
    // unknown, so PCRE2's search ends at `from` (our own matcher goes on from there).
    Found Search(std::size_t from, std::size_t end) {
        const int rc = Exec(p_.code_, p_.jit_, from, end);
        if (rc > 0) return Match();
        if (IsLimit(rc)) {
            cutFrom_ = from;
            return Found::Cut;
        }
        return OverBudget(true) ? Found::Stop : Found::None;
    }

    Found Match() {
        found_ = pcre2_get_ovector_pointer(data_);
        foundTop_ = pcre2_get_ovector_count(data_);
        return Found::Match;
    }

    int Exec(pcre2_code* code, bool jit, std::size_t from, std::size_t end) {
        ++calls_;
        if (jit) return pcre2_jit_match(code, subject_, end, from, 0, data_, context_);
        return pcre2_match(code, subject_, end, from, 0, data_, context_);
    }

    // Reads the clock every few calls, and after every limit.
    bool OverBudget(bool routine) {
        if (routine && calls_ % kCallsPerClockRead != 0) return false;
        if (std::chrono::steady_clock::now() < deadline_) return false;
        list_.complete = false;
        return true;
    }

    // Whether backtracking has taken longer than the page's allowance; reads the clock every
    // few routine calls, and after every search that used up its window.
    bool OverAllowance(bool routine) {
        if (routine && calls_ % kCallsPerClockRead != 0) return false;
        return std::chrono::steady_clock::now() > allowance_;
    }

    // PCRE2's groups are the pattern's, in the same order.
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
    std::optional<std::size_t> cutFrom_;
    // The last match: start and end of each PCRE2 group, as many pairs as foundTop_.
    const PCRE2_SIZE* found_ = nullptr;
    std::uint32_t foundTop_ = 0;

    // Searching runs with RE2: its search (null when not used), whether it searches every run from
    // now on or the rest of the current one, and that run.
    const Re2Search* re2_ = nullptr;
    bool re2Page_ = false;
    bool re2Run_ = false;
    std::u16string_view run_;
    std::size_t runStart_ = 0;
    bool narrowed_ = false;
    std::string narrow_;  // the run as bytes, made when RE2 first needs it
    std::vector<std::size_t> re2Found_;
};

MatchList FindMatches(const CompiledPattern& pattern, std::u16string_view subject,
                      const ScanOptions& options) {
    const RunFinder* runs = options.useRuns ? pattern.runs_.get() : nullptr;
    if (pattern.own_) return FindEcmaMatches(*pattern.own_, subject, options, runs);
    const auto started = std::chrono::steady_clock::now();
    PcreSearch search(pattern, subject, options);
    MatchList list = search.Run();
    if (!search.CutFrom()) return list;
    // PCRE2 gave up at a start position at or after CutFrom(): its matches before stand. Our own
    // matcher finds the same matches as PCRE2 and may take far more steps at one start position, so
    // it goes on from there within what is left of the budget; the search is complete only if it
    // reaches the end.
    list.complete = false;
    const EcmaProgram* fallback = pattern.Fallback();
    const auto left = options.budget - std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started);
    if (fallback == nullptr || left.count() <= 0) return list;
    ScanOptions rest = options;
    rest.budget = left;
    const MatchList more = FindEcmaMatches(*fallback, subject, rest, runs, *search.CutFrom());
    list.offsets.insert(list.offsets.end(), more.offsets.begin(), more.offsets.end());
    list.complete = more.complete;
    return list;
}

}  // namespace qm
