// Random cases for comparing RegexObject with a reference ECMAScript engine: a pattern, a
// subject, a replacement text and options. Patterns mix nested capturing and non-capturing
// groups, alternatives that can match empty, greedy and lazy quantifiers of every form, classes
// and class escapes, anchors, word boundaries, back-references and lookaheads. Subjects are
// made of ASCII letters in both cases, digits, punctuation, Chinese characters, CR and LF, the
// ideographic space, addresses and digit runs, drawn from the same small alphabet as the
// patterns so that matches are frequent; some also hold supplementary characters (surrogate
// pairs) and lone surrogates, which code page 936 cannot hold. Each case also draws two case
// classes from the whole case table (ecma_charset.h): the pattern names members by \u escapes,
// the subject holds members. Now and then a subject is long (up to 200,000 units), a piece
// repeated, to come near the limits of both engines.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "regex/ecma_charset.h"
#include "regex/regex_object.h"

namespace qm::test {

// "#引号", which the object turns into a double quote when asked to.
inline constexpr std::u16string_view kQuoteMarker16 = u"#\u5f15\u53f7";

struct EcmaCase {
    std::u16string pattern;  // as the object receives it
    std::u16string subject;
    std::u16string replacement;
    RegexOptions options;

    // The pattern as the reference engine must see it: the quote marker expanded when asked.
    std::u16string ReferencePattern() const {
        if (!options.expandQuoteMarker.value_or(false)) return pattern;
        std::u16string out;
        for (std::size_t i = 0; i < pattern.size();) {
            if (pattern.compare(i, kQuoteMarker16.size(), kQuoteMarker16) == 0) {
                out += u'"';
                i += kQuoteMarker16.size();
            } else {
                out += pattern[i++];
            }
        }
        return out;
    }
    // The reference engine's flags for the object's options and their defaults.
    std::string Flags() const {
        std::string flags;
        if (options.global.value_or(true)) flags += 'g';
        if (!options.caseSensitive.value_or(false)) flags += 'i';
        if (options.multiline.value_or(true)) flags += 'm';
        return flags;
    }
};

class EcmaCaseGenerator {
  public:
    explicit EcmaCaseGenerator(std::uint64_t seed) : rng_(seed) {}

    EcmaCase Next() {
        EcmaCase c;
        groups_ = 0;
        const auto& classes = CaseClasses();
        for (auto& members : cases_) members = &classes[Roll(static_cast<int>(classes.size()))];
        c.pattern = Alternation(0);
        if (Roll(25) == 0) c.pattern = Broken(c.pattern);
        c.subject = Subject();
        if (Roll(300) == 0) c.subject = Long(c.subject);
        c.replacement = Replacement();
        c.options.caseSensitive = Option();
        c.options.multiline = Option();
        c.options.global = Option();
        if (Roll(12) == 0) c.options.expandQuoteMarker = true;
        return c;
    }

    // Every set of two or more code units that share a case key: the whole case table.
    static const std::vector<std::vector<char16_t>>& CaseClasses() {
        static const std::vector<std::vector<char16_t>> classes = [] {
            std::vector<std::vector<char16_t>> byKey(0x10000);
            for (char32_t u = 0; u < 0x10000; ++u) {
                byKey[EcmaCaseKey(static_cast<char16_t>(u))].push_back(static_cast<char16_t>(u));
            }
            std::vector<std::vector<char16_t>> out;
            for (auto& members : byKey) {
                if (members.size() > 1) out.push_back(std::move(members));
            }
            return out;
        }();
        return classes;
    }

  private:
    int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // A member of one of this case's two case classes.
    char16_t CaseMember() {
        const std::vector<char16_t>& members = *cases_[static_cast<std::size_t>(Roll(2))];
        return members[static_cast<std::size_t>(Roll(static_cast<int>(members.size())))];
    }

    static std::u16string Escape(char16_t u) {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        std::u16string out = u"\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
        return out;
    }

    // The subject repeated (or a piece, when it is empty) to a length of 1,000 to 200,000 units.
    std::u16string Long(std::u16string piece) {
        if (piece.empty()) piece = u"ab";
        const std::size_t length = 1000 + static_cast<std::size_t>(Roll(199'001));
        std::u16string out;
        while (out.size() < length) out += piece;
        return out;
    }

    template <std::size_t N>
    std::u16string_view Pick(const std::u16string_view (&items)[N]) {
        return items[static_cast<std::size_t>(Roll(static_cast<int>(N)))];
    }

    // Left out (the object's default), false or true.
    std::optional<bool> Option() {
        const int r = Roll(3);
        if (r == 0) return std::nullopt;
        return r == 2;
    }

    // Alternatives, now and then an empty one.
    std::u16string Alternation(int depth) {
        std::u16string out = Sequence(depth);
        for (int more = Roll(6) == 0 ? 1 + Roll(2) : 0; more > 0; --more) {
            out += u'|';
            if (Roll(4) != 0) out += Sequence(depth);
        }
        return out;
    }

    std::u16string Sequence(int depth) {
        std::u16string out;
        for (int terms = 1 + Roll(depth == 0 ? 4 : 3); terms > 0; --terms) out += Term(depth);
        return out;
    }

    std::u16string Term(int depth) {
        static constexpr std::u16string_view kAssertions[] = {u"^", u"$", u"\\b", u"\\B"};
        const int kind = Roll(20);
        if (kind == 0) return std::u16string(Pick(kAssertions));
        if (kind <= 5 && depth < 3) {
            std::u16string group;
            bool quantifiable = true;
            switch (Roll(8)) {
                case 0:
                case 1:
                case 2:
                    ++groups_;
                    group = u"(" + Alternation(depth + 1) + u")";
                    break;
                case 3:
                case 4:
                    group = u"(?:" + Alternation(depth + 1) + u")";
                    break;
                default:
                    // Lookaheads; a quantified one is legal in web-compatible patterns.
                    group = (Roll(2) ? u"(?=" : u"(?!") + Alternation(depth + 1) + u")";
                    quantifiable = Roll(4) == 0;
            }
            return quantifiable ? group + Quantifier() : group;
        }
        if (kind == 6) {
            // A back-reference to an earlier or enclosing group, or to a later one; a number
            // beyond the pattern's groups reads as an octal escape.
            return u"\\" + Number(1 + Roll(groups_ + 2)) + (Roll(3) == 0 ? Quantifier() : u"");
        }
        if (kind == 7) {
            // A case-table member, alone or as a class with another.
            std::u16string atom = Escape(CaseMember());
            if (Roll(3) == 0) atom = u"[" + atom + Escape(CaseMember()) + u"]";
            return atom + Quantifier();
        }
        return std::u16string(Atom()) + Quantifier();
    }

    // A pattern made invalid in one of the ways every ECMAScript engine rejects.
    std::u16string Broken(const std::u16string& p) {
        switch (Roll(6)) {
            case 0:
                return u"(" + p;
            case 1:
                return p + u")";
            case 2:
                return u"*" + p;
            case 3:
                return p + u"\\";
            case 4:
                return p + u"a{2,1}";
            default:
                return u"[b-a]" + p;
        }
    }

    std::u16string_view Atom() {
        static constexpr std::u16string_view kAtoms[] = {
            // characters, written out or escaped
            u"a", u"b", u"c", u"x", u"A", u"B", u"1", u"0", u"@", u"\\.", u"-", u"_", u" ",
            u"\u4e2d", u"\u6587", u"\u3000", u"\\n", u"\\r", u"\"", u"\\u4e2d", u"\\x41", u"\u03c3",
            u"\u03a3", u"\uff41", u"\u044f",
            // classes and class escapes
            u"\\w", u"\\W", u"\\d", u"\\D", u"\\s", u"\\S", u".", u"[a-c]", u"[^a]", u"[\\d@]",
            u"[A-Z]", u"[^\\w]", u"[.\\-@]", u"[\u4e2d\u6587]", u"[\\s\\d]", u"[^\\s]", u"[xX_]",
            u"[^]", u"[\u03b1-\u03c9]", u"[\\b]",
            // surrogates: halves of a pair, or a range of them
            u"\\ud83d", u"\\ude00", u"\\ud83d\\ude00", u"[\\ud800-\\udbff]", u"[^\\udc00-\\udfff]",
            // what web-compatible syntax reads as literals and octal or control escapes
            u"]", u"{", u"}", u"x{1", u"\\0", u"\\07", u"\\c", u"\\8"};
        // The quote marker now and then, so that expanding it is exercised.
        if (Roll(40) == 0) return kQuoteMarker16;
        return Pick(kAtoms);
    }

    std::u16string Quantifier() {
        static constexpr std::u16string_view kSimple[] = {u"*", u"+", u"?"};
        std::u16string q;
        const int kind = Roll(10);
        if (kind < 5) return q;
        if (kind < 8) {
            q = Pick(kSimple);
        } else {
            const int n = Roll(4);
            switch (Roll(3)) {
                case 0:
                    q = u"{" + Number(n) + u"}";
                    break;
                case 1:
                    q = u"{" + Number(n) + u",}";
                    break;
                default:
                    q = u"{" + Number(n) + u"," + Number(n + Roll(4)) + u"}";
            }
        }
        if (Roll(3) == 0) q += u'?';
        return q;
    }

    std::u16string Subject() {
        static constexpr std::u16string_view kPieces[] = {
            // ASCII, addresses and digit runs
            u"a", u"b", u"c", u"x", u"A", u"B", u"X", u"ab", u"aab", u"xb", u"1", u"0", u"7", u"@",
            u".", u"-", u"_", u" ", u"ab@c.com", u"12345678", u"\"",
            // line breaks, white space and characters beyond ASCII
            u"\u4e2d", u"\u6587", u"\u3000", u"\r", u"\n", u"\r\n", u"\u4e2dab@x.cn",
            u"#\u5f15\u53f7", u"\t", u"\u00e9", u"\u03c3\u03a3", u"\u0391\u03b1", u"\uff21\uff41",
            u"\u042f\u044f"};
        // Beyond code page 936: a supplementary character, one between letters, lone halves.
        static constexpr std::u16string_view kWide[] = {u"\U0001F600", u"a\U00020000b", u"\xD83D",
                                                        u"\xDE00",
                                                        u"\xDBFF"
                                                        u"a"};
        std::u16string out;
        for (int n = Roll(17); n > 0; --n) {
            const int kind = Roll(12);
            if (kind == 0) {
                out += Pick(kWide);
            } else if (kind == 1) {
                out += CaseMember();
            } else {
                out += Pick(kPieces);
            }
        }
        return out;
    }

    std::u16string Replacement() {
        static constexpr std::u16string_view kPieces[] = {u"$&", u"$1", u"$2",     u"$10", u"$01",
                                                          u"$$", u"$`", u"$'",     u"$",   u"$0",
                                                          u"$<", u"-",  u"\u4e2d", u"x",   u"$3"};
        std::u16string out;
        for (int n = Roll(4); n > 0; --n) out += Pick(kPieces);
        return out;
    }

    static std::u16string Number(int n) {
        std::u16string out;
        for (char ch : std::to_string(n)) out += static_cast<char16_t>(ch);
        return out;
    }

    std::mt19937_64 rng_;
    int groups_ = 0;  // capturing groups opened so far in the pattern being made
    const std::vector<char16_t>* cases_[2] = {};  // the case classes of the case being made
};

}  // namespace qm::test
