// The syntax tree of an ECMAScript-3 regular expression, as the scripting engines of browsers
// read it (including their web-compatibility leniency: a brace that opens no quantifier and a
// lone ] or } are literals; \8 is "8"; \c without a control letter is a backslash; an escape
// of a digit that names no group is an octal escape; quantified lookaheads).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "regex/ecma_charset.h"

namespace qm::ecma {

enum class NodeKind {
    Empty,    // matches the empty string
    Chars,    // one character out of a set
    Seq,      // kids one after another
    Alt,      // one of kids
    Group,    // kids[0]; capturing when group > 0
    Look,     // lookahead on kids[0]; negative or positive
    Quant,    // kids[0] repeated min..max times
    Assert,   // ^ $ \b \B
    Backref,  // \n naming group `group`
};

enum class AssertKind { LineStart, LineEnd, WordBoundary, NotWordBoundary };

inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

struct Node {
    NodeKind kind = NodeKind::Empty;
    // Chars: the characters written out (case-insensitive matching folds them), the class
    // escapes among them, and whether the class is negated.
    CharSet chars;
    std::uint8_t escapes = 0;
    bool negated = false;
    std::vector<Node> kids;
    int group = 0;          // Group: capture number, 0 when non-capturing; Backref: the group
    bool negative = false;  // Look: (?! rather than (?=
    std::uint32_t min = 0;  // Quant
    std::uint32_t max = 0;  // Quant; kUnbounded for no upper bound
    bool lazy = false;      // Quant
    AssertKind assertion = AssertKind::LineStart;
};

struct Syntax {
    Node root;
    int groupCount = 0;
};

// Parses an ECMAScript pattern given as UTF-16 code units; nothing on a syntax error (an
// unclosed group or class, an unmatched ")", a quantifier with nothing to repeat or with
// {n,m} where n > m, an unknown "(?" form, a trailing backslash, nesting beyond a sane depth).
std::optional<Syntax> ParsePattern(std::u16string_view pattern);

// The units a Chars node matches: its members and escapes, closed under ECMAScript's case
// equivalence when ignoring case, complemented when the class is negated. The one definition that
// the analysis, the translation for PCRE2 and our own matcher all use.
CharSet ClassUnits(const Node& chars, bool ignoreCase);
// The fewest units a match of n consumes (kUnbounded when more than that).
std::uint32_t MinLength(const Node& n);
// Whether n can match the empty string: the one definition, its least length is 0.
inline bool Nullable(const Node& n) { return MinLength(n) == 0; }
// Marks in `out` (indexed by group number, one past the highest) the capturing groups inside n,
// the groups a back-reference inside n names, and the groups that hold a capture whenever n has
// matched.
using GroupSet = std::vector<bool>;
void CollectGroups(const Node& n, GroupSet& out);
void CollectBackrefs(const Node& n, GroupSet& out);
void CollectMandatory(const Node& n, GroupSet& out);

}  // namespace qm::ecma
