/*
 * Judges a parsed pattern by walking its tree recursively, without running it. Consumable and
 * Required work out character sets from the leaves up, while the two yes-or-no walks stop at the
 * first node that settles the answer. PcreMatchesExactly also tracks the ancestors of the current
 * node, and CompiledPattern::Compile uses its verdict to choose between PCRE2 and the program's
 * own matcher.
 */
#include "regex/ecma_analysis.h"

#include <vector>

#include "regex/ecma_syntax.h"

namespace qm {

using ecma::CollectGroups;
using ecma::CollectMandatory;
using ecma::GroupSet;
using ecma::Node;
using ecma::NodeKind;
using ecma::Nullable;

// An upper bound, built as the union over the kids: "a(b|c)*" gives a, b and c. A body repeated at
// most zero times adds nothing.
CharSet Consumable(const Node& n, bool ignoreCase) {
    CharSet out;
    switch (n.kind) {
        case NodeKind::Chars:
            return ecma::ClassUnits(n, ignoreCase);
        case NodeKind::Backref:
            return CharSet::Span(0, CharSet::kMax);
        case NodeKind::Quant:
            if (n.max == 0) return out;
            break;
        default:
            break;
    }
    for (const Node& k : n.kids) out.AddSet(Consumable(k, ignoreCase));
    return out;
}

// Nothing means that no such set is known, which callers must keep apart from an empty set.
std::optional<CharSet> Required(const Node& n, bool ignoreCase) {
    switch (n.kind) {
        case NodeKind::Chars:
            return Consumable(n, ignoreCase);
        case NodeKind::Seq: {
            std::optional<CharSet> best;
            for (const Node& k : n.kids) {
                std::optional<CharSet> r = Required(k, ignoreCase);
                // The smallest set is the most selective: in "[a-z]+@" the "@" (size 1) beats the
                // letters (size 26). On a tie the earlier one stays.
                if (r && (!best || r->Size() < best->Size())) best = std::move(r);
            }
            return best;
        }
        case NodeKind::Alt: {
            CharSet all;
            for (const Node& k : n.kids) {
                std::optional<CharSet> r = Required(k, ignoreCase);
                // A match may take any alternative, so one without a known set spoils the whole
                // union.
                if (!r) return std::nullopt;
                all.AddSet(*r);
            }
            return all;
        }
        case NodeKind::Group:
            return Required(n.kids[0], ignoreCase);
        case NodeKind::Quant:
            // With a minimum of 0 a match can leave the body out, so nothing in it is required.
            if (n.min >= 1) return Required(n.kids[0], ignoreCase);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool LooksAround(const Node& n) {
    if (n.kind == NodeKind::Assert || n.kind == NodeKind::Look || n.kind == NodeKind::Backref) {
        return true;
    }
    for (const Node& k : n.kids) {
        if (LooksAround(k)) return true;
    }
    return false;
}

bool HoldsLookahead(const Node& n) {
    if (n.kind == NodeKind::Look) return true;
    for (const Node& k : n.kids) {
        if (HoldsLookahead(k)) return true;
    }
    return false;
}

bool PcreMatchesExactly(const ecma::Syntax& syntax, bool ignoreCase) {
    // One more than the group count, so that a group's number can index the set directly.
    const std::size_t groups = static_cast<std::size_t>(syntax.groupCount) + 1;
    std::vector<const Node*> path;  // the ancestors of the node being looked at
    // The lambda receives itself as a parameter because it cannot call itself by name.
    auto exact = [&](auto& self, const Node& n) -> bool {
        if (n.kind == NodeKind::Quant) {
            const Node& body = n.kids[0];
            if (body.kind == NodeKind::Look) return false;
            if (n.max > n.min && Nullable(body)) return false;
            // With at most one iteration there is no earlier capture to clear or keep.
            // "(?:(a)|b)*" is refused: group 1 is inside the body but not mandatory.
            if (n.max > 1) {
                GroupSet inside(groups), mandatory(groups);
                CollectGroups(body, inside);
                CollectMandatory(body, mandatory);
                if (inside != mandatory) return false;
            }
        } else if (n.kind == NodeKind::Backref) {
            if (ignoreCase) return false;
            // "(a\1)" fails on the enclosing group and "(?:(a)\1)*" on the enclosing repetition,
            // while "(a)\1" passes.
            for (const Node* a : path) {
                if (a->kind == NodeKind::Group && a->group == n.group) return false;
                if (a->kind == NodeKind::Quant && a->max > 1) {
                    GroupSet inside(groups);
                    CollectGroups(a->kids[0], inside);
                    if (inside[static_cast<std::size_t>(n.group)]) return false;
                }
            }
        }
        // Pushed only after the node's own checks, so path holds strict ancestors there. An early
        // false leaves entries behind, which is harmless because it ends the whole walk.
        path.push_back(&n);
        for (const Node& k : n.kids) {
            if (!self(self, k)) return false;
        }
        path.pop_back();
        return true;
    };
    return exact(exact, syntax.root);
}

}  // namespace qm
