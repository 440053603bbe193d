#include "regex/ecma_matcher.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

#include "regex/ecma_syntax.h"

namespace qm {
namespace {

using ecma::AssertKind;
using ecma::kUnbounded;
using ecma::Node;
using ecma::NodeKind;
using Op = EcmaProgram::Op;
using Step = EcmaProgram::Step;

// Entries the stack of one start position may hold (16 bytes each).
constexpr std::size_t kStackLimit = 4'000'000;
// The program's steps are addressed with 29 bits on the stack.
constexpr std::size_t kMaxSteps = std::size_t{1} << 28;
// Start positions, and steps, between two looks at the clock; and steps between two looks
// within one start position.
constexpr std::uint32_t kClockPositions = 1024;
constexpr std::uint64_t kClockSteps = 1'000'000;
constexpr std::uint64_t kClockStepsWithin = 1'000'000;

using ecma::ClassUnits;

// The units of a node that always consumes exactly one unit and captures nothing: a class,
// inside non-capturing groups or as alternatives of one another (a|b matches what [ab]
// matches: whichever alternative takes the unit, the rest of the match is the same).
std::optional<CharSet> OneUnit(const Node& n, bool ignoreCase) {
    switch (n.kind) {
        case NodeKind::Chars:
            return ClassUnits(n, ignoreCase);
        case NodeKind::Group:
            if (n.group == 0) return OneUnit(n.kids[0], ignoreCase);
            return std::nullopt;
        case NodeKind::Alt: {
            CharSet all;
            for (const Node& k : n.kids) {
                std::optional<CharSet> one = OneUnit(k, ignoreCase);
                if (!one) return std::nullopt;
                all.AddSet(*one);
            }
            return all;
        }
        default:
            return std::nullopt;
    }
}

// The units that can begin a match of n, and whether n can match without consuming any.
struct First {
    CharSet units;
    bool nullable = true;
};

First FirstUnits(const Node& n, bool ignoreCase) {
    switch (n.kind) {
        case NodeKind::Chars:
            return {ClassUnits(n, ignoreCase), false};
        case NodeKind::Backref:
            return {CharSet::Span(0, CharSet::kMax), true};
        case NodeKind::Group:
            return FirstUnits(n.kids[0], ignoreCase);
        case NodeKind::Quant: {
            if (n.max == 0) return {};
            First f = FirstUnits(n.kids[0], ignoreCase);
            f.nullable = f.nullable || n.min == 0;
            return f;
        }
        case NodeKind::Seq: {
            First out;
            for (const Node& k : n.kids) {
                First f = FirstUnits(k, ignoreCase);
                out.units.AddSet(f.units);
                if (!f.nullable) {
                    out.nullable = false;
                    break;
                }
            }
            return out;
        }
        case NodeKind::Alt: {
            First out;
            out.nullable = false;
            for (const Node& k : n.kids) {
                First f = FirstUnits(k, ignoreCase);
                out.units.AddSet(f.units);
                out.nullable = out.nullable || f.nullable;
            }
            return out;
        }
        default:  // Empty, Assert, Look: consume nothing, only restrict
            return {};
    }
}

class Compiler {
  public:
    Compiler(bool ignoreCase, int groups, std::vector<Step>& steps,
             std::vector<EcmaProgram::UnitSet>& sets, std::vector<std::uint32_t>& cleared)
        : ignoreCase_(ignoreCase),
          groups_(static_cast<std::size_t>(groups) + 1),
          steps_(steps),
          sets_(sets),
          cleared_(cleared) {}

    bool Run(const Node& root) {
        Emit(root);
        Add({Op::Match});
        return steps_.size() < kMaxSteps;
    }
    std::uint32_t Registers() const { return registers_; }

  private:
    std::uint32_t Add(Step s) {
        steps_.push_back(s);
        return static_cast<std::uint32_t>(steps_.size() - 1);
    }
    std::uint32_t Here() const { return static_cast<std::uint32_t>(steps_.size()); }
    std::uint32_t SetOf(const CharSet& units) {
        sets_.emplace_back(units);
        return static_cast<std::uint32_t>(sets_.size() - 1);
    }

    void Emit(const Node& n) {
        if (steps_.size() >= kMaxSteps) return;
        if (n.kind == NodeKind::Alt) {
            if (std::optional<CharSet> one = OneUnit(n, ignoreCase_)) {
                Add({Op::Set, false, SetOf(*one)});
                return;
            }
        }
        switch (n.kind) {
            case NodeKind::Empty:
                break;
            case NodeKind::Chars:
                Add({Op::Set, false, SetOf(ClassUnits(n, ignoreCase_))});
                break;
            case NodeKind::Seq:
                for (const Node& k : n.kids) Emit(k);
                break;
            case NodeKind::Alt: {
                std::vector<std::uint32_t> jumps;
                for (std::size_t i = 0; i < n.kids.size(); ++i) {
                    const bool last = i + 1 == n.kids.size();
                    const std::uint32_t split = last ? 0 : Add({Op::Split});
                    Emit(n.kids[i]);
                    if (last) break;
                    jumps.push_back(Add({Op::Jump}));
                    steps_[split].a = Here();
                }
                for (std::uint32_t j : jumps) steps_[j].a = Here();
                break;
            }
            case NodeKind::Group: {
                if (n.group == 0) {
                    Emit(n.kids[0]);
                    break;
                }
                const std::uint32_t reg = registers_++;
                const auto group = static_cast<std::uint32_t>(n.group);
                Add({Op::Open, false, group, reg});
                Emit(n.kids[0]);
                Add({Op::Close, false, group, reg});
                break;
            }
            case NodeKind::Look: {
                const std::uint32_t reg = registers_++;
                const std::uint32_t begin = Add({Op::LookBegin, n.negative, reg});
                Emit(n.kids[0]);
                steps_[begin].b = Add({Op::LookEnd, n.negative, reg});
                break;
            }
            case NodeKind::Quant:
                EmitRepeat(n);
                break;
            case NodeKind::Assert: {
                static constexpr Op kOps[] = {Op::LineStart, Op::LineEnd, Op::WordBoundary,
                                              Op::NotWordBoundary};
                Add({kOps[static_cast<int>(n.assertion)]});
                break;
            }
            case NodeKind::Backref:
                Add({Op::Backref, false, static_cast<std::uint32_t>(n.group)});
                break;
        }
    }

    void EmitRepeat(const Node& n) {
        const Node& body = n.kids[0];
        if (n.max == 0) return;  // matches at once, touching no capture
        if (std::optional<CharSet> one = OneUnit(body, ignoreCase_)) {
            Step run{Op::Run, n.lazy, SetOf(*one)};
            run.min = n.min;
            run.max = n.max;
            Add(run);
            return;
        }
        const std::uint32_t count = registers_;
        registers_ += 2;  // iterations, position where the current one began
        // Clearing a group at each iteration shows only where an iteration can leave it out or
        // a back-reference in the body can read it before it is set again.
        ecma::GroupSet inside(groups_), mandatory(groups_), referenced(groups_);
        ecma::CollectGroups(body, inside);
        ecma::CollectMandatory(body, mandatory);
        ecma::CollectBackrefs(body, referenced);
        const auto first = static_cast<std::uint32_t>(cleared_.size());
        for (std::size_t g = 1; g < groups_; ++g) {
            if (inside[g] && (!mandatory[g] || referenced[g])) {
                cleared_.push_back(static_cast<std::uint32_t>(g));
            }
        }
        // Fails at once where fewer units remain than the repetition's least length.
        Add({Op::LoopInit, false, count, ecma::MinLength(n)});
        Step loop{Op::Loop, n.lazy, count};
        loop.min = n.min;
        loop.max = n.max;
        const std::uint32_t head = Add(loop);
        // Only a body that can match empty needs the position its iteration began at.
        Add({Op::Iterate, ecma::Nullable(body), count + 1, first,
             static_cast<std::uint32_t>(cleared_.size())});
        Emit(body);
        Step end{Op::LoopEnd, false, count, head};
        end.min = n.min;
        end.max = n.max;
        Add(end);
        steps_[head].b = Here();
    }

    bool ignoreCase_;
    std::size_t groups_;
    std::vector<Step>& steps_;
    std::vector<EcmaProgram::UnitSet>& sets_;
    std::vector<std::uint32_t>& cleared_;
    std::uint32_t registers_ = 0;
};

}  // namespace

EcmaProgram::UnitSet::UnitSet(const CharSet& set) {
    for (const CharSet::Range& r : set.Ranges()) {
        for (char32_t u = r.lo; u <= std::min<char32_t>(r.hi, 0x7F); ++u) {
            ascii_[u >> 6] |= std::uint64_t{1} << (u & 63);
        }
        if (r.hi >= 0x80) wide_.push_back({std::max<char32_t>(r.lo, 0x80), r.hi});
    }
}

bool EcmaProgram::UnitSet::ContainsWide(char16_t u) const {
    auto it = std::upper_bound(wide_.begin(), wide_.end(), static_cast<char32_t>(u),
                               [](char32_t v, const CharSet::Range& r) { return v < r.lo; });
    return it != wide_.begin() && std::prev(it)->hi >= u;
}

std::unique_ptr<EcmaProgram> EcmaProgram::Compile(const ecma::Syntax& syntax, bool ignoreCase,
                                                  bool multiline) {
    std::unique_ptr<EcmaProgram> p(new EcmaProgram());
    p->groups_ = syntax.groupCount;
    p->ignoreCase_ = ignoreCase;
    p->multiline_ = multiline;
    Compiler compiler(ignoreCase, syntax.groupCount, p->steps_, p->sets_, p->cleared_);
    if (!compiler.Run(syntax.root)) return nullptr;
    p->registers_ = compiler.Registers();
    p->minLength_ = ecma::MinLength(syntax.root);
    First first = FirstUnits(syntax.root, ignoreCase);
    p->filtered_ = !first.nullable;
    if (p->filtered_) p->first_ = UnitSet(first.units);
    return p;
}

// One search of one subject: the program's state, its stack, and ECMAScript's global loop.
class EcmaSearch {
  public:
    EcmaSearch(const EcmaProgram& p, std::u16string_view subject, const ScanOptions& options)
        : p_(p),
          whole_(subject),
          s_(subject),
          options_(options),
          deadline_(std::chrono::steady_clock::now() + options.budget),
          regs_(p.registers_, 0),
          caps_(2 * (static_cast<std::size_t>(p.groups_) + 1), -1) {
        list_.groups = p.groups_;
    }

    MatchList Run(const RunFinder* runs, std::size_t from) {
        if (s_.size() >= static_cast<std::size_t>(INT32_MAX)) return std::move(list_);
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
    // must stop (not global, budget).
    bool SearchRange(std::size_t from, std::size_t end) {
        s_ = whole_.substr(0, end);
        const auto length = static_cast<std::int64_t>(end);
        auto at = static_cast<std::int64_t>(from);
        while (at <= length) {
            if (length - at < p_.minLength_) break;  // no match fits in what is left
            if (p_.filtered_) {
                while (at < length && !p_.first_.Contains(s_[static_cast<std::size_t>(at)])) ++at;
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
            if (o == Outcome::Stop) {
                list_.complete = false;
                return false;
            }
            if (o == Outcome::Limit) {
                // Whether a match starts here is unknown: the search ends, marked incomplete.
                list_.complete = false;
                return false;
            }
            if (o != Outcome::Match) {
                ++at;
                continue;
            }
            list_.offsets.insert(list_.offsets.end(), caps_.begin(), caps_.end());
            if (!options_.global) return false;
            at = caps_[1] == caps_[0] ? caps_[1] + 1 : caps_[1];
        }
        return true;
    }

    enum Kind : std::uint32_t { kChoice, kCap, kReg, kLook, kRunBack, kRunMore };
    // A kCap entry keeps a group's old start in `a` and its old end in `b`.

    // A choice point (step, position), an old capture or register value, a lookahead frame
    // (its LookBegin step, the position it looks from), or a class run that can give back
    // units (greedy, down to `a`) or take more (lazy, up to `a`).
    struct Entry {
        std::uint32_t tag;  // kind | index << 3
        std::uint32_t a;
        std::int64_t b;
    };

    void Push(Kind kind, std::uint32_t index, std::int64_t b, std::uint32_t a = 0) {
        stack_.push_back({static_cast<std::uint32_t>(kind) | index << 3, a, b});
    }
    void SetCap(std::uint32_t group, std::int32_t start, std::int32_t end) {
        std::int32_t* cap = &caps_[2 * static_cast<std::size_t>(group)];
        if (cap[0] == start && cap[1] == end) return;
        Push(kCap, group, cap[1], static_cast<std::uint32_t>(cap[0]));
        cap[0] = start;
        cap[1] = end;
    }
    void SetReg(std::uint32_t i, std::int64_t v) {
        if (regs_[i] == v) return;
        Push(kReg, i, regs_[i]);
        regs_[i] = v;
    }
    // Undoes one capture or register entry; false for any other entry.
    bool Undo(const Entry& e) {
        const std::uint32_t index = e.tag >> 3;
        switch (e.tag & 7) {
            case kCap:
                caps_[2 * static_cast<std::size_t>(index)] = static_cast<std::int32_t>(e.a);
                caps_[2 * static_cast<std::size_t>(index) + 1] = static_cast<std::int32_t>(e.b);
                return true;
            case kReg:
                regs_[index] = e.b;
                return true;
            default:
                return false;
        }
    }

    bool Matches(const EcmaProgram::UnitSet& set, std::int64_t pos) const {
        return pos < static_cast<std::int64_t>(s_.size()) &&
               set.Contains(s_[static_cast<std::size_t>(pos)]);
    }
    bool SameUnit(char16_t x, char16_t y) const {
        return x == y || (p_.ignoreCase_ && EcmaCaseKey(x) == EcmaCaseKey(y));
    }

    Outcome Attempt(std::int64_t start) {
        std::fill(caps_.begin(), caps_.end(), -1);
        stack_.clear();
        const auto length = static_cast<std::int64_t>(s_.size());
        const std::vector<Step>& code = p_.steps_;
        std::uint64_t steps = 0;
        std::uint64_t nextClock = kClockStepsWithin;
        std::uint32_t pc = 0;
        std::int64_t pos = start;
        for (;;) {
            if (++steps > options_.stepLimit || stack_.size() > kStackLimit) {
                stepsSinceClock_ += steps;
                return Outcome::Limit;
            }
            if (steps >= nextClock) {
                nextClock += kClockStepsWithin;
                if (std::chrono::steady_clock::now() >= deadline_) return Outcome::Stop;
            }
            const Step& st = code[pc];
            bool ok = true;
            switch (st.op) {
                case Op::Set:
                    ok = Matches(p_.sets_[st.a], pos);
                    ++pos;
                    ++pc;
                    break;
                case Op::Run: {
                    const EcmaProgram::UnitSet& set = p_.sets_[st.a];
                    const std::int64_t room = length - pos;
                    if (room < st.min) {  // too few units left: no scan
                        ok = false;
                        break;
                    }
                    const std::int64_t max =
                        st.max == kUnbounded ? room : std::min<std::int64_t>(room, st.max);
                    std::int64_t n = 0;
                    const std::int64_t want = st.flag ? std::min<std::int64_t>(st.min, max) : max;
                    while (n < want && set.Contains(s_[static_cast<std::size_t>(pos + n)])) ++n;
                    steps += static_cast<std::uint64_t>(n);
                    if (n < st.min) {
                        ok = false;
                        break;
                    }
                    if (!st.flag && n > st.min) {
                        Push(kRunBack, pc, pos + n, static_cast<std::uint32_t>(pos + st.min));
                    } else if (st.flag && max > n) {
                        Push(kRunMore, pc, pos + n, static_cast<std::uint32_t>(pos + max));
                    }
                    pos += n;
                    ++pc;
                    break;
                }
                case Op::Split:
                    Push(kChoice, st.a, pos);
                    ++pc;
                    break;
                case Op::Jump:
                    pc = st.a;
                    break;
                case Op::Open:
                    SetReg(st.b, pos);
                    ++pc;
                    break;
                case Op::Close:
                    SetCap(st.a, static_cast<std::int32_t>(regs_[st.b]),
                           static_cast<std::int32_t>(pos));
                    ++pc;
                    break;
                case Op::LoopInit:
                    ok = length - pos >= st.b;
                    SetReg(st.a, 0);
                    ++pc;
                    break;
                case Op::Loop: {
                    const std::int64_t done = regs_[st.a];
                    if (st.max != kUnbounded && done >= st.max) {
                        pc = st.b;
                    } else if (done < st.min) {
                        ++pc;
                    } else if (!st.flag) {
                        Push(kChoice, st.b, pos);
                        ++pc;
                    } else {
                        Push(kChoice, pc + 1, pos);
                        pc = st.b;
                    }
                    break;
                }
                case Op::Iterate:
                    if (st.flag) SetReg(st.a, pos);
                    for (std::uint32_t i = st.b; i < st.c; ++i) {
                        SetCap(p_.cleared_[i], -1, -1);
                    }
                    ++pc;
                    break;
                case Op::LoopEnd: {
                    const std::int64_t done = regs_[st.a];
                    if (done >= st.min && pos == regs_[st.a + 1] && p_.steps_[st.b + 1].flag) {
                        ok = false;
                        break;
                    }
                    // Without an upper bound, counting stops at the minimum: nothing tells
                    // more iterations apart.
                    if (st.max != kUnbounded || done < st.min) SetReg(st.a, done + 1);
                    pc = st.b;
                    break;
                }
                case Op::LookBegin:
                    Push(kReg, st.a, regs_[st.a]);
                    regs_[st.a] = static_cast<std::int64_t>(stack_.size());
                    Push(kLook, pc, pos);
                    ++pc;
                    break;
                case Op::LookEnd: {
                    const auto frame = static_cast<std::size_t>(regs_[st.a]);
                    if (st.flag) {
                        // The body matched: the negative lookahead fails, keeping nothing.
                        while (stack_.size() > frame) {
                            Undo(stack_.back());
                            stack_.pop_back();
                        }
                        ok = false;
                        break;
                    }
                    // Atomic: drop the body's choice points, keep its undo entries.
                    pos = stack_[frame].b;
                    std::size_t kept = frame;
                    for (std::size_t i = frame + 1; i < stack_.size(); ++i) {
                        const std::uint32_t kind = stack_[i].tag & 7;
                        if (kind == kCap || kind == kReg) stack_[kept++] = stack_[i];
                    }
                    stack_.resize(kept);
                    ++pc;
                    break;
                }
                case Op::LineStart:
                    ok = pos == 0 ||
                         (p_.multiline_ && IsLineTerminator(s_[static_cast<std::size_t>(pos - 1)]));
                    ++pc;
                    break;
                case Op::LineEnd:
                    ok = pos == length ||
                         (p_.multiline_ && IsLineTerminator(s_[static_cast<std::size_t>(pos)]));
                    ++pc;
                    break;
                case Op::WordBoundary:
                case Op::NotWordBoundary: {
                    const bool before =
                        pos > 0 && IsWordUnit(s_[static_cast<std::size_t>(pos - 1)]);
                    const bool after =
                        pos < length && IsWordUnit(s_[static_cast<std::size_t>(pos)]);
                    ok = (before != after) == (st.op == Op::WordBoundary);
                    ++pc;
                    break;
                }
                case Op::Backref: {
                    const std::int32_t from = caps_[2 * st.a];
                    ++pc;
                    if (from < 0) break;  // a group without a capture matches the empty string
                    const std::int64_t n = caps_[2 * st.a + 1] - from;
                    if (pos + n > length) {
                        ok = false;
                        break;
                    }
                    for (std::int64_t k = 0; k < n && ok; ++k) {
                        ok = SameUnit(s_[static_cast<std::size_t>(from + k)],
                                      s_[static_cast<std::size_t>(pos + k)]);
                    }
                    steps += static_cast<std::uint64_t>(n);
                    pos += n;
                    break;
                }
                case Op::Match:
                    caps_[0] = static_cast<std::int32_t>(start);
                    caps_[1] = static_cast<std::int32_t>(pos);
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
    bool Backtrack(std::uint32_t& pc, std::int64_t& pos, std::uint64_t& steps) {
        while (!stack_.empty()) {
            ++steps;
            const Entry e = stack_.back();
            stack_.pop_back();
            if (Undo(e)) continue;
            const std::uint32_t index = e.tag >> 3;
            switch (e.tag & 7) {
                case kChoice:
                    pc = index;
                    pos = e.b;
                    return true;
                case kLook: {
                    // The body found no match: a negative lookahead holds, a positive one fails.
                    const Step& begin = p_.steps_[index];
                    if (!begin.flag) break;
                    pc = begin.b + 1;
                    pos = e.b;
                    return true;
                }
                case kRunBack:
                    pos = e.b - 1;
                    if (pos > e.a) Push(kRunBack, index, pos, e.a);
                    pc = index + 1;
                    return true;
                case kRunMore:
                    if (!Matches(p_.sets_[p_.steps_[index].a], e.b)) break;
                    pos = e.b + 1;
                    if (pos < e.a) Push(kRunMore, index, pos, e.a);
                    pc = index + 1;
                    return true;
                default:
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
    std::vector<std::int64_t> regs_;
    std::vector<std::int32_t> caps_;
    std::vector<Entry> stack_;
    std::uint64_t stepsSinceClock_ = 0;
    std::uint32_t positions_ = 0;
    MatchList list_;
};

MatchList FindEcmaMatches(const EcmaProgram& program, std::u16string_view subject,
                          const ScanOptions& options, const RunFinder* runs, std::size_t from) {
    return EcmaSearch(program, subject, options).Run(runs, from);
}

}  // namespace qm
