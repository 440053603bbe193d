// Recursive-descent parser for ECMAScript-3 patterns with the web-compatibility grammar of
// browsers' script engines. The whole pattern is read before anything is decided about
// back-references, because \n is a back-reference exactly when the pattern has at least n
// capturing groups, wherever they stand.
#include "regex/ecma_syntax.h"

#include <algorithm>

namespace qm::ecma {
namespace {

// The top level is depth 0 and each bracket adds one, so 250 nested groups parse and a 251st makes
// the pattern fail. This bounds the recursion of the parser and of the functions that walk the
// finished tree.
constexpr int kMaxNesting = 250;

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsOctal(char32_t c) { return c >= U'0' && c <= U'7'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Gives -1 for anything but a hex digit, by which HexDigits sees that it has no complete escape.
int HexValue(char32_t c) {
    if (IsDigit(c)) return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

// The capturing groups of a pattern: every "(" outside a class that is not followed by "?".
int CountGroups(std::u16string_view p) {
    int count = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char16_t c = p[i];
        if (c == u'\\') {
            // The unit after a backslash is skipped, so \( and \[ count for nothing and \] does
            // not end a class.
            ++i;
        } else if (inClass) {
            inClass = c != u']';
        } else if (c == u'[') {
            // A "[" inside a class does not get here, as the branch above takes it, and a "]"
            // right after the opening bracket ends the class. Parser::Class reads classes the same
            // way; if the two differed, the count would no longer fit the groups that
            // Parenthesised numbers.
            inClass = true;
        } else if (c == u'(' && (i + 1 >= p.size() || p[i + 1] != u'?')) {
            ++count;
        }
    }
    return count;
}

Node CharsNode(CharSet chars, std::uint8_t escapes = 0, bool negated = false) {
    Node n;
    n.kind = NodeKind::Chars;
    n.chars = std::move(chars);
    n.escapes = escapes;
    n.negated = negated;
    return n;
}

// ".": any unit but a line terminator.
Node LineTerminatorsExcluded() { return CharsNode(LineTerminators(), 0, true); }

// One element of a class: a single character or a set of class escapes.
struct ClassAtom {
    // Has a meaning only while escapes is 0.
    char32_t c = 0;
    std::uint8_t escapes = 0;
};

// Reads the pattern from left to right with i_ as its cursor. Each reading method leaves the
// cursor at the first unit that is not its own, so the caller decides what a "|" or ")" means. A
// failure sets failed_, which is not reset: the loops test it, the recursion unwinds and Run drops
// the tree. A parser is good for one Run.
class Parser {
  public:
    explicit Parser(std::u16string_view p) : p_(p), groupCount_(CountGroups(p)) {}

    std::optional<Syntax> Run() {
        Node root = Disjunction(0);
        if (failed_ || !AtEnd()) return std::nullopt;  // an unmatched ")" stops the top level
        return Syntax{std::move(root), groupCount_};
    }

  private:
    bool AtEnd() const { return i_ >= p_.size(); }
    char32_t Peek(std::size_t ahead = 0) const {
        // A NUL in the pattern looks the same as the end, so a caller that has to tell them apart
        // also asks AtEnd or Has.
        return i_ + ahead < p_.size() ? p_[i_ + ahead] : U'\0';
    }
    bool Has(std::size_t ahead) const { return i_ + ahead < p_.size(); }
    Node Fail() {
        failed_ = true;
        return Node{};
    }

    Node Disjunction(int depth) {
        if (depth > kMaxNesting) return Fail();
        Node alt;
        alt.kind = NodeKind::Alt;
        alt.kids.push_back(Alternative(depth));
        while (!failed_ && !AtEnd() && Peek() == U'|') {
            ++i_;
            alt.kids.push_back(Alternative(depth));
        }
        // A single alternative is returned without its wrapper, so an Alt node has at least two
        // branches.
        if (alt.kids.size() == 1) return std::move(alt.kids[0]);
        return alt;
    }

    Node Alternative(int depth) {
        // Stops before "|", ")" or the end and leaves that unit to the caller. With no term read,
        // as after the bar in "a|", the result is a default node; a Seq node has at least two
        // parts.
        Node seq;
        seq.kind = NodeKind::Seq;
        while (!failed_ && !AtEnd() && Peek() != U'|' && Peek() != U')') Term(seq, depth);
        if (seq.kids.empty()) return Node{};
        if (seq.kids.size() == 1) return std::move(seq.kids[0]);
        return seq;
    }

    void Term(Node& seq, int depth) {
        bool quantifiable = true;
        Node atom = Atom(depth, quantifiable);
        if (failed_) return;
        std::size_t mark = i_;
        Node quant;
        if (Quantifier(quant)) {
            // ^* and \b+ are refused here. A lookahead may be repeated, as web compatibility
            // wants, because Parenthesised leaves the flag true.
            if (!quantifiable) {
                Fail();
                return;
            }
            // This is also reached after Quantifier has failed on {3,2}; the node does no harm,
            // since failed_ makes Run drop the whole tree.
            quant.kids.push_back(std::move(atom));
            seq.kids.push_back(std::move(quant));
        } else {
            i_ = mark;
            seq.kids.push_back(std::move(atom));
        }
    }

    // Reads a quantifier at the current position into q (kind, min, max, lazy).
    bool Quantifier(Node& q) {
        if (AtEnd()) return false;
        q.kind = NodeKind::Quant;
        char32_t c = Peek();
        if (c == U'*' || c == U'+' || c == U'?') {
            q.min = c == U'+' ? 1 : 0;
            q.max = c == U'?' ? 1 : kUnbounded;
            ++i_;
        } else if (c != U'{' || !BracedQuantifier(q.min, q.max)) {
            return false;
        }
        if (q.min > q.max) {
            Fail();
            return true;
        }
        if (!AtEnd() && Peek() == U'?') {
            q.lazy = true;
            ++i_;
        }
        return true;
    }

    // {n}, {n,} or {n,m}; leaves the position alone when the brace opens none of them.
    bool BracedQuantifier(std::uint32_t& min, std::uint32_t& max) {
        std::size_t start = i_;
        ++i_;
        // A missing lower bound makes the brace literal: a{,5} is read as the characters a { , 5
        // }.
        if (!Decimal(min)) {
            i_ = start;
            return false;
        }
        max = min;
        if (Peek() == U',' && Has(0)) {
            ++i_;
            max = kUnbounded;
            // {2,} keeps kUnbounded, while {2,5} overwrites it with 5.
            if (IsDigit(Peek()) && Has(0)) Decimal(max);
        }
        if (AtEnd() || Peek() != U'}') {
            i_ = start;
            return false;
        }
        ++i_;
        return true;
    }

    // Decimal digits, saturating just below kUnbounded.
    bool Decimal(std::uint32_t& value) {
        if (AtEnd() || !IsDigit(Peek())) return false;
        std::uint64_t v = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            // Clamping at each digit keeps v below kUnbounded, so v * 10 + 9 cannot overflow 64
            // bits however many digits follow. A written number also never becomes kUnbounded,
            // which would turn a finite maximum into none.
            v = std::min<std::uint64_t>(v * 10 + (Peek() - U'0'), kUnbounded - 1);
            ++i_;
        }
        value = static_cast<std::uint32_t>(v);
        return true;
    }

    // Alternative calls this only with a unit left that is neither "|" nor ")". Each path consumes
    // at least one unit or fails, which is what lets the loop in Alternative end.
    Node Atom(int depth, bool& quantifiable) {
        char32_t c = Peek();
        switch (c) {
            case U'^':
            case U'$':
                ++i_;
                quantifiable = false;
                return AssertNode(c == U'^' ? AssertKind::LineStart : AssertKind::LineEnd);
            case U'\\':
                return Escape(quantifiable);
            case U'(':
                return Parenthesised(depth);
            case U'[':
                return Class();
            case U'.':
                ++i_;
                return LineTerminatorsExcluded();
            case U'*':
            case U'+':
            case U'?':
                return Fail();  // nothing to repeat
            case U'{': {
                std::uint32_t min = 0, max = 0;
                std::size_t mark = i_;
                // A brace here has no atom before it. One that forms a full quantifier, such as
                // {2}, is an error, as "*" is; otherwise the brace stands for itself and reading
                // goes on right after it.
                if (BracedQuantifier(min, max)) return Fail();
                i_ = mark + 1;
                return CharsNode(CharSet::Of(c));
            }
            default:
                ++i_;
                return CharsNode(CharSet::Of(c));
        }
    }

    static Node AssertNode(AssertKind kind) {
        Node n;
        n.kind = NodeKind::Assert;
        n.assertion = kind;
        return n;
    }

    Node Parenthesised(int depth) {
        ++i_;
        Node n;
        n.kind = NodeKind::Group;
        if (Peek() == U'?' && Has(0)) {
            char32_t kind = Peek(1);
            // Only (?:, (?= and (?! are known; other forms after "(?", lookbehind and named groups
            // among them, make the pattern invalid.
            if (!Has(1) || (kind != U':' && kind != U'=' && kind != U'!')) return Fail();
            i_ += 2;
            if (kind != U':') {
                n.kind = NodeKind::Look;
                n.negative = kind == U'!';
            }
        } else {
            // The number is taken before the body is read, so groups count by their opening
            // brackets: in ((a)b) the outer one is 1 and the inner one 2.
            n.group = ++groupsOpened_;
        }
        n.kids.push_back(Disjunction(depth + 1));
        if (failed_ || AtEnd() || Peek() != U')') return Fail();
        ++i_;
        return n;
    }

    // An escape outside a class; i_ is at the backslash.
    Node Escape(bool& quantifiable) {
        if (!Has(1)) return Fail();
        char32_t c = Peek(1);
        if (c == U'b' || c == U'B') {
            i_ += 2;
            quantifiable = false;
            return AssertNode(c == U'b' ? AssertKind::WordBoundary : AssertKind::NotWordBoundary);
        }
        if (c >= U'1' && c <= U'9') {
            std::size_t mark = i_;
            ++i_;
            std::uint32_t n = 0;
            Decimal(n);
            // All digits are read as one number. With ten groups \10 refers to group 10; with
            // three it is no reference, the cursor goes back to the backslash, and LegacyOctal
            // reads 10 as octal, the unit 8. groupCount_ covers the whole pattern, so a reference
            // to a later group counts too.
            if (n <= static_cast<std::uint32_t>(groupCount_)) {
                Node ref;
                ref.kind = NodeKind::Backref;
                ref.group = static_cast<int>(n);
                return ref;
            }
            i_ = mark;
        }
        if (c == U'c' && !(Has(2) && IsAsciiLetter(Peek(2)))) {
            ++i_;  // a backslash of its own; the "c" is read as the next atom
            return CharsNode(CharSet::Of(U'\\'));
        }
        ++i_;
        ClassAtom atom = CharacterEscape(false);
        return CharsNode(atom.escapes ? CharSet() : CharSet::Of(atom.c), atom.escapes);
    }

    // The escape after a backslash (i_ just past it) that is neither an assertion nor a
    // back-reference, in a class or outside one.
    ClassAtom CharacterEscape(bool inClass) {
        char32_t c = Peek();
        ++i_;
        switch (c) {
            case U'd':
                return {0, kEscDigit};
            case U'D':
                return {0, kEscNotDigit};
            case U'w':
                return {0, kEscWord};
            case U'W':
                return {0, kEscNotWord};
            case U's':
                return {0, kEscSpace};
            case U'S':
                return {0, kEscNotSpace};
            case U'f':
                return {U'\f'};
            case U'n':
                return {U'\n'};
            case U'r':
                return {U'\r'};
            case U't':
                return {U'\t'};
            case U'v':
                return {U'\v'};
            case U'b':
                // Outside a class Escape has already taken \b as a word boundary, so it is the
                // backspace character that matters here.
                return {inClass ? U'\b' : c};
            case U'c': {
                char32_t letter = Peek();  // the caller made sure a control letter follows
                ++i_;
                // Upper and lower case give the same control character: J is 74 and j is 106, and
                // both leave 10. In a class, where ClassAtomAt also admits digits and "_", \c1
                // gives 49 % 32 = 17.
                return {letter % 32};
            }
            case U'x':
                return {HexDigits(2, c)};
            case U'u':
                return {HexDigits(4, c)};
            default:
                if (IsOctal(c)) return {LegacyOctal(c)};
                return {c};  // identity escape, \8 and \9 included
        }
    }

    char32_t HexDigits(int count, char32_t letter) {
        char32_t value = 0;
        for (int k = 0; k < count; ++k) {
            int h = Has(k) ? HexValue(Peek(k)) : -1;
            if (h < 0) return letter;  // not an escape: the letter itself
            value = value * 16 + static_cast<char32_t>(h);
        }
        i_ += count;
        return value;
    }

    // An octal escape whose first digit has been read: up to three digits when it is 0-3,
    // two when it is 4-7.
    char32_t LegacyOctal(char32_t first) {
        char32_t value = first - U'0';
        // The limit keeps the value within 255: \377 is 255, while \400 stops after two digits as
        // 32 and leaves the last 0 as a literal.
        int more = first <= U'3' ? 2 : 1;
        while (more-- > 0 && !AtEnd() && IsOctal(Peek())) {
            value = value * 8 + (Peek() - U'0');
            ++i_;
        }
        return value;
    }

    Node Class() {
        ++i_;
        bool negated = false;
        if (!AtEnd() && Peek() == U'^') {
            negated = true;
            ++i_;
        }
        CharSet chars;
        std::uint8_t escapes = 0;
        auto add = [&](const ClassAtom& a) {
            if (a.escapes) {
                escapes |= a.escapes;
            } else {
                chars.Add(a.c);
            }
        };
        while (true) {
            if (AtEnd()) return Fail();
            // This is tested before any atom is read, so [] is an empty class that matches nothing
            // and [^] is its negation, which takes any unit.
            if (Peek() == U']') break;
            ClassAtom from = ClassAtomAt();
            // A hyphen makes a range only with an atom on both sides. Before the closing bracket,
            // as in [a-], it is left for the next round and becomes a member; the same happens to
            // a leading one, which is read as an atom itself.
            if (Peek() == U'-' && Has(1) && Peek(1) != U']') {
                ++i_;
                ClassAtom to = ClassAtomAt();
                if (from.escapes || to.escapes) {
                    add(from);  // a range with a class escape at one end is a union
                    add({U'-'});
                    add(to);
                } else if (from.c > to.c) {
                    return Fail();
                } else {
                    chars.AddRange(from.c, to.c);
                }
            } else {
                add(from);
            }
        }
        ++i_;
        return CharsNode(chars, escapes, negated);
    }

    ClassAtom ClassAtomAt() {
        char32_t c = Peek();
        if (c != U'\\') {
            ++i_;
            return {c};
        }
        if (!Has(1)) {
            ++i_;
            return {0};  // the caller fails on the missing "]"
        }
        char32_t next = Peek(1);
        if (next == U'c') {
            char32_t letter = Peek(2);
            // A class accepts more after \c than the pattern outside does: digits and "_" as well
            // as letters.
            if (!Has(2) || !(IsAsciiLetter(letter) || IsDigit(letter) || letter == U'_')) {
                ++i_;  // a backslash of its own; the "c" is the next class atom
                return {U'\\'};
            }
        }
        ++i_;
        // A class has no back-references, so digits go straight to the octal reading: [\1] holds
        // the unit 1 however many groups there are.
        return CharacterEscape(true);
    }

    std::u16string_view p_;
    std::size_t i_ = 0;
    // Known before parsing starts, whereas groupsOpened_ grows as the brackets are met.
    int groupCount_;
    int groupsOpened_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<Syntax> ParsePattern(std::u16string_view pattern) { return Parser(pattern).Run(); }

// The units that a Chars node matches. Complementing has to come last, since a negated class
// excludes its closed members and its escapes alike.
CharSet ClassUnits(const Node& n, bool ignoreCase) {
    CharSet set = ignoreCase ? EcmaCaseClosure(n.chars) : n.chars;
    set.AddSet(EscapeSet(n.escapes));  // case-closed already
    return n.negated ? set.Complement() : set;
}

// Adds to out without clearing it, so the results of several subtrees can be gathered in one set.
// A group inside a lookahead or an optional part counts as well.
void CollectGroups(const Node& n, GroupSet& out) {
    if (n.kind == NodeKind::Group && n.group > 0) out[n.group] = true;
    for (const Node& k : n.kids) CollectGroups(k, out);
}

void CollectBackrefs(const Node& n, GroupSet& out) {
    if (n.kind == NodeKind::Backref) out[n.group] = true;
    for (const Node& k : n.kids) CollectBackrefs(k, out);
}

// Marks the groups that have to take part whenever the node matches. For (a)+(b)? that is group 1
// alone, as the second repetition may run zero times; (a)|(b) marks neither, because either branch
// can be the one not taken. A negative lookahead holds only when its body fails, so its groups are
// left out.
void CollectMandatory(const Node& n, GroupSet& out) {
    switch (n.kind) {
        case NodeKind::Group:
            if (n.group > 0) out[n.group] = true;
            CollectMandatory(n.kids[0], out);
            break;
        case NodeKind::Seq:
            for (const Node& k : n.kids) CollectMandatory(k, out);
            break;
        case NodeKind::Alt:  // branches never share a group
            break;
        case NodeKind::Quant:
            if (n.min >= 1) CollectMandatory(n.kids[0], out);
            break;
        case NodeKind::Look:
            if (!n.negative) CollectMandatory(n.kids[0], out);
            break;
        default:
            break;
    }
}

// The fewest units that a match of the node consumes, as a lower bound. For (?:ab|c){3}d the Alt
// gives min(2, 1) = 1, the repetition 3 and the sequence 3 + 1 = 4.
std::uint32_t MinLength(const Node& n) {
    // The sum is formed in 64 bits and cut off at kUnbounded; a 32-bit sum could wrap round to a
    // small number and claim too little.
    auto add = [](std::uint64_t a, std::uint64_t b) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(a + b, kUnbounded));
    };
    switch (n.kind) {
        case NodeKind::Chars:
            return 1;
        case NodeKind::Seq: {
            std::uint32_t sum = 0;
            for (const Node& k : n.kids) sum = add(sum, MinLength(k));
            return sum;
        }
        case NodeKind::Alt: {
            std::uint32_t least = kUnbounded;
            for (const Node& k : n.kids) least = std::min(least, MinLength(k));
            return least;
        }
        case NodeKind::Group:
            return MinLength(n.kids[0]);
        case NodeKind::Quant:
            // Widening one factor first makes the product 64 bits wide, so nested repetitions with
            // large counts saturate and do not wrap. A minimum of 0 gives 0 whatever the body
            // needs.
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{n.min} * MinLength(n.kids[0]), kUnbounded));
        // A back-reference counts as 0 because its group may have captured nothing, and lookaheads
        // and assertions consume no unit.
        default:  // Empty, Look, Assert, Backref
            return 0;
    }
}

}  // namespace qm::ecma
