// The compiler from a parsed pattern (ecma_syntax.h) to the steps of our own matcher
// (ecma_program.h). Each construct's steps are shown where it is compiled; "<x>" stands for the
// steps of x, and labels name the positions that steps jump to.
#include <algorithm>
#include <optional>

#include "regex/ecma_program.h"
#include "regex/ecma_syntax.h"

namespace qm {
namespace {

using ecma::ClassUnits;
using ecma::kUnbounded;
using ecma::Node;
using ecma::NodeKind;

// The program's steps and registers are numbered with 32 bits; far fewer are ever needed.
constexpr std::size_t kMaxSteps = std::size_t{1} << 28;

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

// The units that can begin a match of n (all of them where a back-reference can).
CharSet FirstUnits(const Node& n, bool ignoreCase) {
    switch (n.kind) {
        case NodeKind::Chars:
            return ClassUnits(n, ignoreCase);
        case NodeKind::Backref:
            return CharSet::Span(0, CharSet::kMax);
        case NodeKind::Group:
            return FirstUnits(n.kids[0], ignoreCase);
        case NodeKind::Quant:
            return n.max == 0 ? CharSet() : FirstUnits(n.kids[0], ignoreCase);
        case NodeKind::Seq: {
            CharSet out;
            for (const Node& k : n.kids) {
                out.AddSet(FirstUnits(k, ignoreCase));
                if (!ecma::Nullable(k)) break;
            }
            return out;
        }
        case NodeKind::Alt: {
            CharSet out;
            for (const Node& k : n.kids) out.AddSet(FirstUnits(k, ignoreCase));
            return out;
        }
        default:  // Empty, Assert, Look: consume nothing, only restrict
            return {};
    }
}

class Compiler {
  public:
    Compiler(EcmaProgram& p, bool ignoreCase)
        : p_(p), ignoreCase_(ignoreCase), groups_(static_cast<std::size_t>(p.groups) + 1) {}

    // <pattern> Accept
    bool Run(const Node& root) {
        Emit(root);
        Add(step::Accept{});
        return p_.steps.size() < kMaxSteps;
    }

  private:
    std::uint32_t Add(Step s) {
        p_.steps.push_back(s);
        return static_cast<std::uint32_t>(p_.steps.size() - 1);
    }
    std::uint32_t Here() const { return static_cast<std::uint32_t>(p_.steps.size()); }
    std::uint32_t Register() { return p_.registers++; }
    std::uint32_t SetOf(const CharSet& units) {
        p_.sets.emplace_back(units);
        return static_cast<std::uint32_t>(p_.sets.size() - 1);
    }

    void Emit(const Node& n) {
        if (p_.steps.size() >= kMaxSteps) return;
        // A class, or alternatives of single units:  MatchUnit{their units}
        if (std::optional<CharSet> one = OneUnit(n, ignoreCase_)) {
            Add(step::MatchUnit{SetOf(*one)});
            return;
        }
        switch (n.kind) {
            case NodeKind::Empty:  // nothing
            case NodeKind::Chars:  // compiled above
                break;
            case NodeKind::Seq:  // <kid 1> <kid 2> ... <kid n>
                for (const Node& k : n.kids) Emit(k);
                break;
            case NodeKind::Alt:
                EmitAlternatives(n);
                break;
            case NodeKind::Group:
                EmitGroup(n);
                break;
            case NodeKind::Look:
                EmitLook(n);
                break;
            case NodeKind::Quant:
                EmitRepeat(n);
                break;
            case NodeKind::Assert:
                EmitAssert(n.assertion);
                break;
            case NodeKind::Backref:  // Backref{group}
                Add(step::Backref{static_cast<std::uint32_t>(n.group)});
                break;
        }
    }

    //     Fork{L2} <kid 1> Goto{end}
    // L2: Fork{L3} <kid 2> Goto{end}
    //     ...
    // Ln: <kid n>
    // end:
    void EmitAlternatives(const Node& n) {
        std::vector<std::uint32_t> exits;
        for (std::size_t i = 0; i + 1 < n.kids.size(); ++i) {
            const std::uint32_t fork = Add(step::Fork{});
            Emit(n.kids[i]);
            exits.push_back(Add(step::Goto{}));
            std::get<step::Fork>(p_.steps[fork]).alternative = Here();
        }
        Emit(n.kids.back());
        for (std::uint32_t j : exits) std::get<step::Goto>(p_.steps[j]).target = Here();
    }

    // Non-capturing:  <body>
    // Capturing:      GroupOpen{r} <body> GroupClose{group, r}
    // The capture is written when the group ends, so a back-reference inside it still sees
    // the previous capture (or none).
    void EmitGroup(const Node& n) {
        if (n.group == 0) return Emit(n.kids[0]);
        const std::uint32_t start = Register();
        Add(step::GroupOpen{start});
        Emit(n.kids[0]);
        Add(step::GroupClose{static_cast<std::uint32_t>(n.group), start});
    }

    //      LookStart{r, negative, end} <body>
    // end: LookEnd{r, negative}
    void EmitLook(const Node& n) {
        const std::uint32_t frame = Register();
        const std::uint32_t begin = Add(step::LookStart{frame, n.negative, 0});
        Emit(n.kids[0]);
        std::get<step::LookStart>(p_.steps[begin]).end = Add(step::LookEnd{frame, n.negative});
    }

    // {0}:                       nothing (matches at once, touching no capture)
    // A body of single units:    MatchRun{units, min, max, lazy}
    // Any other body:
    //       LoopInit{count, least units}
    // head: LoopHead{count, min, max, lazy, exit}
    //       IterationStart{start, body can match empty, groups to clear}
    //       <body>
    //       LoopTail{count, start, min, max, body can match empty, head}
    // exit:
    void EmitRepeat(const Node& n) {
        const Node& body = n.kids[0];
        if (n.max == 0) return;
        const std::uint32_t max = n.max == kUnbounded ? step::kNoLimit : n.max;
        if (std::optional<CharSet> one = OneUnit(body, ignoreCase_)) {
            Add(step::MatchRun{SetOf(*one), n.min, max, n.lazy});
            return;
        }
        const std::uint32_t count = Register();
        const std::uint32_t start = Register();
        const bool nullable = ecma::Nullable(body);
        const auto [firstCleared, endCleared] = ClearedGroups(body);
        Add(step::LoopInit{count, ecma::MinLength(n)});
        const std::uint32_t head = Add(step::LoopHead{count, n.min, max, n.lazy, 0});
        Add(step::IterationStart{start, nullable, firstCleared, endCleared});
        Emit(body);
        Add(step::LoopTail{count, start, n.min, max, nullable, head});
        std::get<step::LoopHead>(p_.steps[head]).exit = Here();
    }

    // The groups whose captures an iteration of body clears, as a range of p_.cleared: each
    // iteration starts with the captures of its body undefined, which shows only where an
    // iteration can leave a group out or a back-reference in the body can read it before it is
    // set again.
    std::pair<std::uint32_t, std::uint32_t> ClearedGroups(const Node& body) {
        ecma::GroupSet inside(groups_), mandatory(groups_), referenced(groups_);
        ecma::CollectGroups(body, inside);
        ecma::CollectMandatory(body, mandatory);
        ecma::CollectBackrefs(body, referenced);
        const auto first = static_cast<std::uint32_t>(p_.cleared.size());
        for (std::size_t g = 1; g < groups_; ++g) {
            if (inside[g] && (!mandatory[g] || referenced[g])) {
                p_.cleared.push_back(static_cast<std::uint32_t>(g));
            }
        }
        return {first, static_cast<std::uint32_t>(p_.cleared.size())};
    }

    // ^  LineStart      $  LineEnd      \b  WordBoundary{false}      \B  WordBoundary{true}
    void EmitAssert(ecma::AssertKind kind) {
        switch (kind) {
            case ecma::AssertKind::LineStart:
                Add(step::LineStart{});
                break;
            case ecma::AssertKind::LineEnd:
                Add(step::LineEnd{});
                break;
            case ecma::AssertKind::WordBoundary:
                Add(step::WordBoundary{false});
                break;
            case ecma::AssertKind::NotWordBoundary:
                Add(step::WordBoundary{true});
                break;
        }
    }

    EcmaProgram& p_;
    bool ignoreCase_;
    std::size_t groups_;  // one past the highest group number
};

}  // namespace

UnitSet::UnitSet(const CharSet& set) {
    for (const CharSet::Range& r : set.Ranges()) {
        for (char32_t u = r.lo; u <= std::min<char32_t>(r.hi, 0x7F); ++u) {
            ascii_[u >> 6] |= std::uint64_t{1} << (u & 63);
        }
        if (r.hi >= 0x80) wide_.push_back({std::max<char32_t>(r.lo, 0x80), r.hi});
    }
}

bool UnitSet::ContainsWide(char16_t u) const {
    auto it = std::upper_bound(wide_.begin(), wide_.end(), static_cast<char32_t>(u),
                               [](char32_t v, const CharSet::Range& r) { return v < r.lo; });
    return it != wide_.begin() && std::prev(it)->hi >= u;
}

std::unique_ptr<EcmaProgram> EcmaProgram::Compile(const ecma::Syntax& syntax, bool ignoreCase,
                                                  bool multiline) {
    auto p = std::make_unique<EcmaProgram>();
    p->groups = syntax.groupCount;
    p->ignoreCase = ignoreCase;
    p->multiline = multiline;
    if (!Compiler(*p, ignoreCase).Run(syntax.root)) return nullptr;
    p->minLength = ecma::MinLength(syntax.root);
    p->filtered = !ecma::Nullable(syntax.root);
    if (p->filtered) p->first = UnitSet(FirstUnits(syntax.root, ignoreCase));
    return p;
}

}  // namespace qm
