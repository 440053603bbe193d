#include "regex/ecma_matcher.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <type_traits>

namespace qm {
namespace {

// Entries the stack of one search may hold (16 bytes each, 64 MB).
constexpr std::size_t kStackLimit = 4'000'000;
// Start positions, and steps, between two looks at the clock; and steps between two looks
// within one start position.
constexpr std::uint32_t kClockPositions = 1024;
constexpr std::uint64_t kClockSteps = 1'000'000;
constexpr std::uint64_t kClockStepsWithin = 1'000'000;

// The stack's entries: choice points, the undo log of registers and captures, lookahead frames
// and the choices a MatchRun left.
namespace entry {
// Resume at step pc at position pos.
struct ResumeAt {
    std::uint32_t pc;
    std::int32_t pos;
};
// Undo: the group's capture was start .. end (-1 .. -1 for none).
struct RestoreCapture {
    std::uint32_t group;
    std::int32_t start;
    std::int32_t end;
};
// Undo: the register held value.
struct RestoreRegister {
    std::uint32_t reg;
    std::uint32_t value;
};
// A lookahead began at pos. When its body finds no match, a negative lookahead holds and goes on
// at `onNoMatch` (the step after its LookEnd); a positive one (kFails) fails.
struct LookFrame {
    static constexpr std::uint32_t kFails = UINT32_MAX;
    std::uint32_t onNoMatch;
    std::int32_t pos;
};
// A greedy MatchRun (step `run`) that took units up to pos can give one back, down to floor.
struct RunGiveBack {
    std::uint32_t run;
    std::int32_t pos;
    std::int32_t floor;
};
// A lazy MatchRun (step `run`) that took units up to pos can take one more, up to ceiling.
struct RunTakeMore {
    std::uint32_t run;
    std::int32_t pos;
    std::int32_t ceiling;
};
}  // namespace entry

using Entry = std::variant<entry::ResumeAt, entry::RestoreCapture, entry::RestoreRegister,
                           entry::LookFrame, entry::RunGiveBack, entry::RunTakeMore>;
static_assert(sizeof(Entry) == 16, "the stack limit counts 16-byte entries");

// The index of alternative T in a variant, for switching on index().
template <typename T, typename... Ts>
constexpr std::size_t IndexIn(const std::variant<Ts...>*) {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
        if (same[i]) return i;
    }
    return sizeof...(Ts);
}
template <typename T>
constexpr std::size_t kStep = IndexIn<T>(static_cast<const Step*>(nullptr));
template <typename T>
constexpr std::size_t kEntry = IndexIn<T>(static_cast<const Entry*>(nullptr));

// The alternative a switch on index() has established (so no check is left in the code).
template <typename T, typename V>
const T& As(const V& v) {
    const T* alternative = std::get_if<T>(&v);
    if (alternative == nullptr) __builtin_unreachable();
    return *alternative;
}

// The matcher's stack of entries, kept from one start position to the next. Pushing is a store
// (growing, which is rare, is kept out of the way).
class Stack {
  public:
    std::size_t Size() const { return top_; }
    bool Empty() const { return top_ == 0; }
    template <typename T>
    void Push(const T& e) {
        if (top_ == entries_.size()) Grow();
        entries_[top_++] = Entry(std::in_place_type<T>, e);
    }
    Entry Pop() { return entries_[--top_]; }
    Entry& operator[](std::size_t i) { return entries_[i]; }
    void Shrink(std::size_t size) { top_ = size; }
    void Clear() { top_ = 0; }

  private:
    [[gnu::noinline]] void Grow() {
        entries_.resize(std::max<std::size_t>(1024, 2 * entries_.size()));
    }
    std::vector<Entry> entries_;
    std::size_t top_ = 0;
};

}  // namespace

// One search of one subject: the program's registers and captures, its stack, and ECMAScript's
// global loop.
class EcmaSearch {
  public:
    EcmaSearch(const EcmaProgram& p, std::u16string_view subject, const ScanOptions& options)
        : p_(p),
          whole_(subject),
          s_(subject),
          options_(options),
          deadline_(std::chrono::steady_clock::now() + options.budget),
          regs_(p.registers, 0),
          caps_(2 * (static_cast<std::size_t>(p.groups) + 1), -1) {
        list_.groups = p.groups;
    }

    MatchList Run(const RunFinder* runs, std::size_t from) {
        if (s_.size() >= kSubjectUnitsRefused) {
            list_.complete = false;
            return std::move(list_);
        }
        if (runs == nullptr) {
            SearchRange(from, s_.size());
            return std::move(list_);
        }
        // A run found from `from` may begin there, inside a longer one: a match that starts at
        // or after `from` still lies inside it.
        const std::u16string_view whole = s_;
        std::size_t start = 0, end = from;
        while (runs->Next(whole, end, start, end)) {
            if (!SearchRange(start, end)) break;
        }
        return std::move(list_);
    }

  private:
    enum class Outcome { Match, NoMatch, Limit, Stop };

    // ECMAScript's global loop over the subject cut at `end`, from `from`: each search starts
    // where the last match ended, one unit later after an empty match. False when searching
    // must stop: not global, or cut by a limit or the budget (the list is then incomplete,
    // since whether a match starts at the cut position is unknown).
    bool SearchRange(std::size_t from, std::size_t end) {
        s_ = whole_.substr(0, end);
        const auto length = static_cast<std::int32_t>(end);
        auto at = static_cast<std::int32_t>(from);
        while (at <= length) {
            if (static_cast<std::uint32_t>(length - at) < p_.minLength) break;  // none fits
            if (p_.filtered) {
                while (at < length && !p_.first.Contains(s_[static_cast<std::size_t>(at)])) ++at;
                if (at >= length) break;  // a match needs at least one unit
            }
            if (++positions_ == kClockPositions || stepsSinceClock_ >= kClockSteps) {
                positions_ = 0;
                stepsSinceClock_ = 0;
                if (std::chrono::steady_clock::now() >= deadline_) {
                    list_.complete = false;
                    return false;
                }
            }
            const Outcome o = Attempt(at);
            if (o == Outcome::Stop || o == Outcome::Limit) {
                list_.complete = false;
                return false;
            }
            if (o == Outcome::NoMatch) {
                ++at;
                continue;
            }
            list_.offsets.insert(list_.offsets.end(), caps_.begin(), caps_.end());
            if (!options_.global) return false;
            at = caps_[1] == caps_[0] ? caps_[1] + 1 : caps_[1];
        }
        return true;
    }

    // Writes through the undo log.
    void SetCapture(std::uint32_t group, std::int32_t start, std::int32_t end) {
        std::int32_t* cap = &caps_[2 * static_cast<std::size_t>(group)];
        if (cap[0] == start && cap[1] == end) return;
        stack_.Push(entry::RestoreCapture{group, cap[0], cap[1]});
        cap[0] = start;
        cap[1] = end;
    }
    void SetRegister(std::uint32_t reg, std::uint32_t value) {
        if (regs_[reg] == value) return;
        stack_.Push(entry::RestoreRegister{reg, regs_[reg]});
        regs_[reg] = value;
    }
    // Undoes a RestoreCapture or RestoreRegister entry; false for any other.
    bool Undo(const Entry& e) {
        switch (e.index()) {
            case kEntry<entry::RestoreCapture>: {
                const auto& r = As<entry::RestoreCapture>(e);
                caps_[2 * static_cast<std::size_t>(r.group)] = r.start;
                caps_[2 * static_cast<std::size_t>(r.group) + 1] = r.end;
                return true;
            }
            case kEntry<entry::RestoreRegister>: {
                const auto& r = As<entry::RestoreRegister>(e);
                regs_[r.reg] = r.value;
                return true;
            }
            default:
                return false;
        }
    }

    bool UnitAt(std::int32_t pos, const UnitSet& set) const {
        return pos < static_cast<std::int32_t>(s_.size()) &&
               set.Contains(s_[static_cast<std::size_t>(pos)]);
    }
    bool SameUnit(char16_t x, char16_t y) const {
        return x == y || (p_.ignoreCase && EcmaCaseKey(x) == EcmaCaseKey(y));
    }
    bool WordAt(std::int32_t pos) const {
        return pos >= 0 && pos < static_cast<std::int32_t>(s_.size()) &&
               IsWordUnit(s_[static_cast<std::size_t>(pos)]);
    }
    bool TerminatorAt(std::int32_t pos) const {
        return pos >= 0 && pos < static_cast<std::int32_t>(s_.size()) &&
               IsLineTerminator(s_[static_cast<std::size_t>(pos)]);
    }

    // Runs the program from one start position: Match (the captures hold it), NoMatch, Limit
    // (the step or stack limit) or Stop (the budget).
    Outcome Attempt(std::int32_t start) {
        std::fill(caps_.begin(), caps_.end(), -1);
        stack_.Clear();
        const auto length = static_cast<std::int32_t>(s_.size());
        const std::vector<Step>& code = p_.steps;
        std::uint64_t steps = 0;
        std::uint64_t nextClock = kClockStepsWithin;
        std::uint32_t pc = 0;
        std::int32_t pos = start;
        for (;;) {
            if (++steps > options_.stepLimit || stack_.Size() > kStackLimit) {
                stepsSinceClock_ += steps;
                return Outcome::Limit;
            }
            if (steps >= nextClock) {
                nextClock += kClockStepsWithin;
                if (std::chrono::steady_clock::now() >= deadline_) return Outcome::Stop;
            }
            const Step& st = code[pc];
            bool ok = true;
            switch (st.index()) {
                case kStep<step::MatchUnit>:
                    ok = UnitAt(pos, p_.sets[As<step::MatchUnit>(st).set]);
                    ++pos;
                    ++pc;
                    break;
                case kStep<step::MatchRun>: {
                    const auto& s = As<step::MatchRun>(st);
                    const std::int32_t room = length - pos;
                    if (static_cast<std::uint32_t>(room) < s.min) {  // too few units left
                        ok = false;
                        break;
                    }
                    const std::int32_t most = static_cast<std::int32_t>(
                        std::min<std::uint32_t>(static_cast<std::uint32_t>(room), s.max));
                    const std::int32_t want =
                        s.lazy ? static_cast<std::int32_t>(s.min) : most;  // min <= room
                    const UnitSet& set = p_.sets[s.set];
                    std::int32_t n = 0;
                    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): pos + n < length, an int32
                    while (n < want && set.Contains(s_[static_cast<std::size_t>(pos + n)])) ++n;
                    steps += static_cast<std::uint64_t>(n);
                    if (static_cast<std::uint32_t>(n) < s.min) {
                        ok = false;
                        break;
                    }
                    if (!s.lazy && static_cast<std::uint32_t>(n) > s.min) {
                        stack_.Push(entry::RunGiveBack{pc, pos + n,
                                                       pos + static_cast<std::int32_t>(s.min)});
                    } else if (s.lazy && most > n) {
                        stack_.Push(entry::RunTakeMore{pc, pos + n, pos + most});
                    }
                    pos += n;
                    ++pc;
                    break;
                }
                case kStep<step::Fork>:
                    stack_.Push(entry::ResumeAt{As<step::Fork>(st).alternative, pos});
                    ++pc;
                    break;
                case kStep<step::Goto>:
                    pc = As<step::Goto>(st).target;
                    break;
                case kStep<step::GroupOpen>:
                    SetRegister(As<step::GroupOpen>(st).startRegister,
                                static_cast<std::uint32_t>(pos));
                    ++pc;
                    break;
                case kStep<step::GroupClose>: {
                    const auto& s = As<step::GroupClose>(st);
                    SetCapture(s.group, static_cast<std::int32_t>(regs_[s.startRegister]), pos);
                    ++pc;
                    break;
                }
                case kStep<step::LoopInit>: {
                    const auto& s = As<step::LoopInit>(st);
                    ok = static_cast<std::uint32_t>(length - pos) >= s.leastUnits;
                    SetRegister(s.countRegister, 0);
                    ++pc;
                    break;
                }
                case kStep<step::LoopHead>: {
                    const auto& s = As<step::LoopHead>(st);
                    const std::uint32_t done = regs_[s.countRegister];
                    if (s.max != step::kNoLimit && done >= s.max) {
                        pc = s.exit;
                    } else if (done < s.min) {
                        ++pc;
                    } else if (!s.lazy) {
                        stack_.Push(entry::ResumeAt{s.exit, pos});
                        ++pc;
                    } else {
                        stack_.Push(entry::ResumeAt{pc + 1, pos});
                        pc = s.exit;
                    }
                    break;
                }
                case kStep<step::IterationStart>: {
                    const auto& s = As<step::IterationStart>(st);
                    if (s.recordStart)
                        SetRegister(s.startRegister, static_cast<std::uint32_t>(pos));
                    for (std::uint32_t i = s.firstCleared; i < s.endCleared; ++i) {
                        SetCapture(p_.cleared[i], -1, -1);
                    }
                    ++pc;
                    break;
                }
                case kStep<step::LoopTail>: {
                    const auto& s = As<step::LoopTail>(st);
                    const std::uint32_t done = regs_[s.countRegister];
                    if (s.checksEmpty && done >= s.min &&
                        static_cast<std::uint32_t>(pos) == regs_[s.startRegister]) {
                        ok = false;  // an empty iteration beyond the minimum
                        break;
                    }
                    // Without an upper bound, counting stops at the minimum: nothing tells
                    // more iterations apart.
                    if (s.max != step::kNoLimit || done < s.min) {
                        SetRegister(s.countRegister, done + 1);
                    }
                    pc = s.head;
                    break;
                }
                case kStep<step::LookStart>: {
                    const auto& s = As<step::LookStart>(st);
                    // The frame register, through the undo log, names the frame entry.
                    stack_.Push(entry::RestoreRegister{s.frameRegister, regs_[s.frameRegister]});
                    regs_[s.frameRegister] = static_cast<std::uint32_t>(stack_.Size());
                    stack_.Push(
                        entry::LookFrame{s.negative ? s.end + 1 : entry::LookFrame::kFails, pos});
                    ++pc;
                    break;
                }
                case kStep<step::LookEnd>: {
                    const auto& s = As<step::LookEnd>(st);
                    const std::size_t frame = regs_[s.frameRegister];
                    if (s.negative) {
                        // The body matched: the negative lookahead fails, keeping nothing.
                        while (stack_.Size() > frame) Undo(stack_.Pop());
                        ok = false;
                        break;
                    }
                    // Atomic: back to where it began; the body's choice points go, its undo
                    // entries (captures included) stay.
                    pos = As<entry::LookFrame>(stack_[frame]).pos;
                    std::size_t kept = frame;
                    for (std::size_t i = frame + 1; i < stack_.Size(); ++i) {
                        const std::size_t kind = stack_[i].index();
                        if (kind == kEntry<entry::RestoreCapture> ||
                            kind == kEntry<entry::RestoreRegister>) {
                            stack_[kept++] = stack_[i];
                        }
                    }
                    stack_.Shrink(kept);
                    ++pc;
                    break;
                }
                case kStep<step::LineStart>:
                    ok = pos == 0 || (p_.multiline && TerminatorAt(pos - 1));
                    ++pc;
                    break;
                case kStep<step::LineEnd>:
                    ok = pos == length || (p_.multiline && TerminatorAt(pos));
                    ++pc;
                    break;
                case kStep<step::WordBoundary>:
                    ok = (WordAt(pos - 1) != WordAt(pos)) != As<step::WordBoundary>(st).negated;
                    ++pc;
                    break;
                case kStep<step::Backref>: {
                    const std::uint32_t g = As<step::Backref>(st).group;
                    const std::int32_t from = caps_[2 * static_cast<std::size_t>(g)];
                    ++pc;
                    if (from < 0) break;  // a group without a capture matches the empty string
                    const std::int32_t n = caps_[2 * static_cast<std::size_t>(g) + 1] - from;
                    if (n > length - pos) {
                        ok = false;
                        break;
                    }
                    // from + k and pos + k stay below the length (an int32): the sums cannot wrap.
                    // NOLINTBEGIN(bugprone-misplaced-widening-cast)
                    for (std::int32_t k = 0; k < n && ok; ++k) {
                        ok = SameUnit(s_[static_cast<std::size_t>(from + k)],
                                      s_[static_cast<std::size_t>(pos + k)]);
                    }
                    // NOLINTEND(bugprone-misplaced-widening-cast)
                    steps += static_cast<std::uint64_t>(n);
                    pos += n;
                    break;
                }
                case kStep<step::Accept>:
                    caps_[0] = start;
                    caps_[1] = pos;
                    stepsSinceClock_ += steps;
                    return Outcome::Match;
            }
            if (ok) continue;
            if (!Backtrack(pc, pos, steps)) {
                stepsSinceClock_ += steps;
                return Outcome::NoMatch;
            }
        }
    }

    // Pops to the last choice point, undoing what was written since; false when none is left.
    bool Backtrack(std::uint32_t& pc, std::int32_t& pos, std::uint64_t& steps) {
        while (!stack_.Empty()) {
            ++steps;
            const Entry e = stack_.Pop();
            switch (e.index()) {
                case kEntry<entry::ResumeAt>:
                    pc = As<entry::ResumeAt>(e).pc;
                    pos = As<entry::ResumeAt>(e).pos;
                    return true;
                case kEntry<entry::LookFrame>: {
                    // The body found no match: a negative lookahead holds, a positive one fails.
                    const auto& f = As<entry::LookFrame>(e);
                    if (f.onNoMatch == entry::LookFrame::kFails) break;
                    pc = f.onNoMatch;
                    pos = f.pos;
                    return true;
                }
                case kEntry<entry::RunGiveBack>: {
                    const auto& r = As<entry::RunGiveBack>(e);
                    pos = r.pos - 1;
                    if (pos > r.floor) stack_.Push(entry::RunGiveBack{r.run, pos, r.floor});
                    pc = r.run + 1;
                    return true;
                }
                case kEntry<entry::RunTakeMore>: {
                    const auto& r = As<entry::RunTakeMore>(e);
                    if (!UnitAt(r.pos, p_.sets[As<step::MatchRun>(p_.steps[r.run]).set])) break;
                    pos = r.pos + 1;
                    if (pos < r.ceiling) stack_.Push(entry::RunTakeMore{r.run, pos, r.ceiling});
                    pc = r.run + 1;
                    return true;
                }
                default:
                    Undo(e);
                    break;
            }
        }
        return false;
    }

    const EcmaProgram& p_;
    std::u16string_view whole_;
    std::u16string_view s_;  // the subject as far as the current search may read it
    ScanOptions options_;
    std::chrono::steady_clock::time_point deadline_;
    std::vector<std::uint32_t> regs_;
    std::vector<std::int32_t> caps_;
    Stack stack_;
    std::uint64_t stepsSinceClock_ = 0;
    std::uint32_t positions_ = 0;
    MatchList list_;
};

MatchList FindEcmaMatches(const EcmaProgram& program, std::u16string_view subject,
                          const ScanOptions& options, const RunFinder* runs, std::size_t from) {
    return EcmaSearch(program, subject, options).Run(runs, from);
}

}  // namespace qm
