#include "regex/ecma_pattern.h"

#include <string>

#include "regex/ecma_analysis.h"
#include "regex/ecma_syntax.h"

namespace qm {
namespace {

using ecma::AssertKind;
using ecma::kUnbounded;
using ecma::Node;
using ecma::NodeKind;

constexpr std::uint32_t kMaxRepeat = 65535;  // PCRE2's largest repetition count

class Translator {
  public:
    Translator(const ecma::Syntax& syntax, bool ignoreCase, bool multiline)
        : syntax_(syntax), ignoreCase_(ignoreCase), multiline_(multiline) {
        out_.groupCount = syntax.groupCount;
    }

    std::optional<EcmaPattern> Run() {
        const Node& root = syntax_.root;
        Emit(root);
        if (failed_) return std::nullopt;
        out_.alphabet = Consumable(root, ignoreCase_);
        out_.required = Required(root, ignoreCase_).value_or(CharSet());
        out_.looksAround = LooksAround(root);
        out_.looksAhead = HoldsLookahead(root);
        return std::move(out_);
    }

  private:
    void Emit(const Node& n) {
        switch (n.kind) {
            case NodeKind::Empty:
                break;
            case NodeKind::Chars:
                EmitChars(n);
                break;
            case NodeKind::Seq:
                for (const Node& k : n.kids) Emit(k);
                break;
            case NodeKind::Alt:
                // The bar binds weakest, so it needs brackets unless it is the whole pattern. The
                // parser makes an Alt only at the top level or directly inside a Group or Look,
                // which write their own brackets; an Alt placed straight into a Seq would split
                // the whole sequence.
                for (std::size_t i = 0; i < n.kids.size(); ++i) {
                    if (i > 0) Put(u"|");
                    Emit(n.kids[i]);
                }
                break;
            case NodeKind::Group:
                // Group 0 marks a group that captures nothing; writing it as (?: keeps PCRE2's
                // group numbers equal to ECMAScript's.
                Put(n.group > 0 ? u"(" : u"(?:");
                Emit(n.kids[0]);
                Put(u")");
                break;
            case NodeKind::Look:
                Put(n.negative ? u"(?!" : u"(?=");
                Emit(n.kids[0]);
                Put(u")");
                break;
            case NodeKind::Quant:
                EmitRepeat(n);
                break;
            case NodeKind::Assert:
                EmitAssert(n.assertion);
                break;
            case NodeKind::Backref:
                EmitBackref(n.group);
                break;
        }
    }

    void EmitRepeat(const Node& n) {
        if (n.min > kMaxRepeat || (n.max != kUnbounded && n.max > kMaxRepeat)) {
            failed_ = true;
            return;
        }
        const Node& body = n.kids[0];
        if (n.max == 0) {
            // X{0} matches the empty string and never enters X. PCRE2 10.42 mistakes a start
            // assertion in such a group for one of the pattern, ((?:a|^){0}\D+ then finds nothing
            // past the start); a group that fails before X and is optional says the same and
            // keeps X's groups and their numbers.
            Put(u"(?:(?!)");
            Emit(body);
            Put(u")?");
            return;
        }
        if (body.kind == NodeKind::Chars || body.kind == NodeKind::Group) {
            Emit(body);
        } else {
            Put(u"(?:");
            Emit(body);
            Put(u")");
        }
        PutQuantifier(n.min, n.max, n.lazy);
    }

    void PutQuantifier(std::uint32_t min, std::uint32_t max, bool lazy) {
        if (min == 0 && max == kUnbounded) {
            Put(u"*");
        } else if (min == 1 && max == kUnbounded) {
            Put(u"+");
        } else if (min == 0 && max == 1) {
            Put(u"?");
        } else {
            // What is left needs numbers: 2 to 5 gives {2,5}, 3 without a maximum gives {3,}, and
            // 0 to 0 gives {0}.
            Put(u"{");
            PutNumber(min);
            if (max != min) {
                Put(u",");
                if (max != kUnbounded) PutNumber(max);
            }
            Put(u"}");
        }
        if (lazy) Put(u"?");
    }

    void EmitAssert(AssertKind kind) {
        switch (kind) {
            case AssertKind::LineStart:
                if (!multiline_) return Put(u"\\A");
                Put(u"(?<!");  // no unit before, or a line terminator
                EmitPlainClass(LineTerminators(), 0, true);
                return Put(u")");
            case AssertKind::LineEnd:
                if (!multiline_) return Put(u"\\z");
                Put(u"(?!");  // no unit after, or a line terminator
                EmitPlainClass(LineTerminators(), 0, true);
                return Put(u")");
            case AssertKind::WordBoundary:
                return Put(u"\\b");
            case AssertKind::NotWordBoundary:
                return Put(u"\\B");
        }
    }

    void EmitBackref(int group) {
        // The braces end the number: group 1 followed by a literal 0 gives \g{1}0, where \10 could
        // be read as another reference.
        Put(u"\\g{");
        PutNumber(static_cast<std::uint32_t>(group));
        Put(u"}");
    }

    // PCRE2 matches code units exactly (no UTF mode, no case folding): when ignoring case, the
    // class is written out with its ECMAScript case closure; its escapes are closed already.
    void EmitChars(const Node& n) {
        // The closure comes before the negation, as in ClassUnits: [^k] first grows to k and K and
        // then excludes both. Closing the complement instead would bring k back in through K.
        EmitClass(ignoreCase_ ? EcmaCaseClosure(n.chars) : n.chars, n.escapes, n.negated);
    }

    // PCRE2's \s is ASCII: the other white space is written out, and \S becomes \S without it.
    void EmitClass(const CharSet& chars, std::uint8_t escapes, bool negated) {
        if ((escapes & (kEscSpace | kEscNotSpace)) == 0)
            return EmitPlainClass(chars, escapes, negated);
        const CharSet wide = EscapeSet(kEscSpace).Minus(CharSet::Span(0, 0x7F));
        CharSet rest = chars;
        if (escapes & kEscSpace) rest.AddSet(wide);
        const std::uint8_t others = escapes & ~(kEscSpace | kEscNotSpace);
        if ((escapes & kEscNotSpace) == 0) return EmitPlainClass(rest, others | kEscSpace, negated);
        // What \S adds to the rest: \S without the wide white space.
        const std::uint8_t restEscapes = others | (escapes & kEscSpace);
        const bool restEmpty = rest.Empty() && restEscapes == 0;
        if (!negated) {
            // The lookahead takes the wide white space away from \S, and the rest follows as a
            // second branch. For [\s\S] the rest is \s with the wide white space, so the two
            // branches together take any unit.
            Put(u"(?:(?!");
            EmitPlainClass(wide, 0, false);
            Put(u")\\S");
            if (!restEmpty) {
                Put(u"|");
                EmitPlainClass(rest, restEscapes, false);
            }
            return Put(u")");
        }
        // [^\S...]: white space that is not in the rest.
        Put(u"(?:");
        // The lookahead refuses the units of the rest before the white space class consumes one:
        // [^\S\n] becomes (?!\x{a}) and then that class.
        if (!restEmpty) {
            Put(u"(?!");
            EmitPlainClass(rest, restEscapes, false);
            Put(u")");
        }
        EmitPlainClass(wide, kEscSpace, false);
        Put(u")");
    }

    void EmitPlainClass(const CharSet& chars, std::uint8_t escapes, bool negated) {
        // An empty set needs forms of its own, because PCRE2 by default takes a "]" right after
        // the opening bracket as a member. (?!) fails everywhere, and the negated form takes any
        // unit, line terminators included.
        if (escapes == 0 && chars.Empty()) return Put(negated ? u"[\\s\\S]" : u"(?!)");
        if (!negated && escapes == 0 && chars.IsSingle()) return PutChar(chars.Ranges()[0].lo);
        static constexpr std::pair<std::uint8_t, std::u16string_view> kEscapes[] = {
            {kEscDigit, u"\\d"},   {kEscNotDigit, u"\\D"}, {kEscWord, u"\\w"},
            {kEscNotWord, u"\\W"}, {kEscSpace, u"\\s"},    {kEscNotSpace, u"\\S"},
        };
        for (const auto& [bit, text] : kEscapes) {
            if (!negated && chars.Empty() && escapes == bit) return Put(text);  // \d alone
        }
        Put(negated ? u"[^" : u"[");
        for (const auto& [bit, text] : kEscapes) {
            if (escapes & bit) Put(text);
        }
        for (const CharSet::Range& r : chars.Ranges()) {
            PutChar(r.lo);
            if (r.hi == r.lo) continue;
            // Two neighbours such as a and b are written side by side; the hyphen comes in from
            // three units on, as in a-c. PutChar writes a member hyphen as \x{2d}, so a bare one
            // can only mean a range.
            if (r.hi > r.lo + 1) Put(u"-");
            PutChar(r.hi);
        }
        Put(u"]");
    }

    void Put(std::u16string_view s) { out_.pcre.append(s); }
    void PutNumber(std::uint32_t v) {
        const std::string digits = std::to_string(v);
        out_.pcre.append(digits.begin(), digits.end());
    }

    // Letters and digits stand for themselves; everything else as \x{hex}, surrogates included
    // (PCRE2 runs without UTF mode, so each is one unit like any other).
    void PutChar(char32_t c) {
        if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
            out_.pcre.push_back(static_cast<char16_t>(c));
            return;
        }
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        Put(u"\\x{");
        bool started = false;
        // Four hex digits, highest first, cover a 16-bit unit. Leading zeros are skipped, but not
        // the last digit: 0x0A gives \x{a}, 0x2028 gives \x{2028} and 0 still gives \x{0}.
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (c >> shift) & 0xF;
            if (!started && digit == 0 && shift > 0) continue;
            started = true;
            out_.pcre.push_back(kHex[digit]);
        }
        Put(u"}");
    }

    const ecma::Syntax& syntax_;
    bool ignoreCase_;
    bool multiline_;
    EcmaPattern out_;
    bool failed_ = false;
};

}  // namespace

std::optional<EcmaPattern> TranslatePattern(std::u16string_view pattern, bool ignoreCase,
                                            bool multiline) {
    std::optional<ecma::Syntax> syntax = ecma::ParsePattern(pattern);
    if (!syntax) return std::nullopt;
    return Translator(*syntax, ignoreCase, multiline).Run();
}

std::optional<EcmaPattern> TranslatePattern(const ecma::Syntax& syntax, bool ignoreCase,
                                            bool multiline) {
    return Translator(syntax, ignoreCase, multiline).Run();
}

}  // namespace qm
