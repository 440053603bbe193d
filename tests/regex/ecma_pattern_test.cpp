// ECMAScript-3 pattern semantics of compiled patterns: what is rejected, what the web-compatible
// grammar reads, and what matches with which captures, checked against the results ECMAScript
// defines (many from the language definition's own examples, the rest as a reference engine
// gives them). Every case runs on the matcher the pattern gets and on our own matcher.
#include "regex/ecma_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harvest/harvest_patterns.h"
#include "regex/pcre_search.h"

namespace qm {
namespace {

using namespace std::literals;

// A subject or capture as ASCII, other code units as \uXXXX.
std::string Show(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // An escape takes six characters and the terminating zero, since a 16-bit unit never
            // needs more than four hex digits.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Every match as index["match","group 1",...], undefined for a group that took no part.
std::string ShowMatches(const MatchList& m, std::u16string_view subject) {
    std::string out;
    for (int i = 0; i < m.Count(); ++i) {
        if (i > 0) out += ' ';
        out += std::to_string(m.Start(i, 0)) + '[';
        // Group 0 is the whole match and the capturing groups follow it, so the loop runs to
        // m.groups inclusive.
        for (int g = 0; g <= m.groups; ++g) {
            if (g > 0) out += ',';
            // A negative start marks a group that took no part. It has to be tested before substr,
            // which would throw on such a start. A group that matched nothing has a real start and
            // prints as "", so the tables can tell the two apart.
            if (m.Start(i, g) < 0) {
                out += "undefined";
            } else {
                out += '"' + Show(subject.substr(m.Start(i, g), m.End(i, g) - m.Start(i, g))) + '"';
            }
        }
        out += ']';
    }
    return out;
}

// With all three off, as {} gives in the tables, a case looks for the first match only, respects
// letter case, and lets ^ and $ match only at the ends of the subject.
struct Flags {
    bool global = false;
    bool ignoreCase = false;
    bool multiline = false;
};

// Turns a whole run into one string that a table row can hold: "rejected" when the pattern does
// not compile, an empty string when it compiles but matches nowhere, otherwise the list from
// ShowMatches. Letter case and multiline are fixed when the pattern is compiled, while global is
// an option of the search.
std::string RunPattern(std::u16string_view pattern, std::u16string_view subject, Flags f,
                       MatcherChoice choice = MatcherChoice::Auto) {
    auto compiled = CompiledPattern::Compile(pattern, f.ignoreCase, f.multiline, choice);
    if (!compiled) return "rejected";
    return ShowMatches(FindMatches(*compiled, subject, {.global = f.global}), subject);
}

TEST(EcmaPatternSyntax, RejectsWhatEcmaScriptRejects) {
    // Several of these mean something to PCRE2, such as the possessive a*+ and a++, the inline
    // option (?i), named groups, lookbehinds and atomic groups, so they must be turned down before
    // PCRE2 could accept them. In [\x62-a] the escape is "b", which makes the range run backwards.
    for (std::u16string_view p : {
             u"(",           u")",      u"a)",         u"(a",        u"[a",      u"[",
             u"\\",          u"a\\",    u"[\\",        u"*",         u"+a",      u"?",
             u"a**",         u"a*+",    u"a++",        u"a???",      u"a{2}{3}", u"{1}",
             u"a|{2,3}",     u"a{3,2}", u"[z-a]",      u"[\\x62-a]", u"^*",      u"$+",
             u"\\b*",        u"\\B{2}", u"(?<name>a)", u"(?i)a",     u"(?<=a)b", u"(?<!a)b",
             u"(?#comment)", u"(?>a)",  u"(?|a)",      u"(?",
         }) {
        // Both levels are checked because a failed translation alone does not mean rejection:
        // Compile can still fall back on our own matcher, as the next test shows. Only a null
        // result from Compile says that the pattern is invalid.
        EXPECT_FALSE(TranslatePattern(p, false, false)) << Show(p);
        EXPECT_EQ(CompiledPattern::Compile(p, false, false), nullptr) << Show(p);
    }
}

// Counts beyond PCRE2's limit are ECMAScript all the same: our own matcher takes them.
TEST(EcmaPatternSyntax, LargeCountsGoToOurOwnMatcher) {
    EXPECT_FALSE(TranslatePattern(u"a{70000}", false, false));
    auto compiled = CompiledPattern::Compile(u"a{70000}", false, false);
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(compiled->UsesOwnMatcher());
    // The "b" is at index 0 and the a's fill 1 to 70001. The match takes 70,000 of them, from 1 up
    // to but not including 70001, and the single "a" left over is too short for a second match.
    // Without groups, offsets holds just that one start and end.
    const std::u16string subject = u"b" + std::u16string(70001, u'a');
    MatchList m = FindMatches(*compiled, subject, {.global = true});
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.offsets, (std::vector<std::int32_t>{1, 70001}));
    // One a too few: the repetition fails at once at every start position, without scanning the
    // rest of the subject from each (which took seconds), so the search finishes well within its
    // budget and says so.
    for (std::u16string_view p : {u"a{70000}", u"x|a{70000}", u"x|(?:a){70000}", u"x|(a){70000}"}) {
        auto c = CompiledPattern::Compile(p, false, false);
        ASSERT_NE(c, nullptr);
        // The first 70,000 units are the "b" and 69,999 a's, one short of the count. The step
        // limit is smaller than the number of start positions, so complete stays true only if the
        // search rules positions out cheaply. The alternatives and groups in the list check that
        // this also works when the repetition is not the whole pattern.
        const MatchList none = FindMatches(*c, subject.substr(0, 70000), {.stepLimit = 10'000});
        EXPECT_TRUE(none.complete) << Show(p);
        EXPECT_EQ(none.Count(), 0) << Show(p);
    }
}

TEST(EcmaPatternSyntax, DeepNestingIsRejectedNotFatal) {
    // The two depths bracket the nesting limit: 5,000 levels have to be refused with an ordinary
    // failure instead of exhausting the stack, and 200 levels have to compile with every group
    // counted. A change to the limit must stay between them.
    std::u16string deep(5000, u'(');
    deep += u"a";
    deep += std::u16string(5000, u')');
    EXPECT_FALSE(TranslatePattern(deep, false, false));
    std::u16string fine(200, u'(');
    fine += u"a";
    fine += std::u16string(200, u')');
    auto compiled = CompiledPattern::Compile(fine, false, false);
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->GroupCount(), 200);
}

// Each (a*)? may take its one iteration only if that consumes something: three hundred such
// repetitions, each group undefined unless its iteration consumed the a's.
TEST(EcmaPatternSyntax, ManyRepetitionChecks) {
    std::u16string pattern;
    for (int i = 0; i < 300; ++i) pattern += u"(a*)?";
    auto compiled = CompiledPattern::Compile(pattern, false, false);
    ASSERT_NE(compiled, nullptr);
    // The first group takes both a's, from 0 to 2. At index 2 stands "b", so each later a* could
    // only match empty; that iteration is refused, the ? settles for none, and the group stays
    // undefined with start -1. The match itself still succeeds and ends at 2.
    MatchList m = FindMatches(*compiled, u"aab", {.global = false});
    ASSERT_EQ(m.Count(), 1);
    EXPECT_EQ(m.End(0, 0), 2);
    EXPECT_EQ(m.End(0, 1), 2);
    for (int g = 2; g <= 300; ++g) EXPECT_EQ(m.Start(0, g), -1) << g;
}

// One row of the semantics table. The subject and the pattern are views, so a row can hold a zero
// unit if its literal has the sv suffix; a plain literal would end at the zero.
struct Case {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::u16string_view pattern;
    std::u16string_view subject;
    Flags flags;
    const char* expected;
};

class EcmaSemantics : public testing::TestWithParam<Case> {};

TEST_P(EcmaSemantics, MatchesAsEcmaScriptDefines) {
    const Case& c = GetParam();
    // The first run leaves the choice of matcher to Compile and the second forces our own. Both
    // are held to the same expected text, so a difference between the matchers fails the row even
    // when one of them is right.
    EXPECT_EQ(RunPattern(c.pattern, c.subject, c.flags), c.expected)
        << "pattern " << Show(c.pattern) << " over " << Show(c.subject);
    EXPECT_EQ(RunPattern(c.pattern, c.subject, c.flags, MatcherChoice::Own), c.expected)
        << "our own matcher: pattern " << Show(c.pattern) << " over " << Show(c.subject);
}

constexpr Flags kG{.global = true};
constexpr Flags kGI{.global = true, .ignoreCase = true};
constexpr Flags kGM{.global = true, .multiline = true};
constexpr Flags kI{.ignoreCase = true};

const Case kCases[] = {
    // Examples from the language definition.
    {"alternatives",
     u"((a)|(ab))((c)|(bc))",
     u"abc",
     {},
     R"(0["abc","a","a",undefined,"bc",undefined,"bc"])"},
    {"greedy_count", u"a[a-z]{2,4}", u"abcdefghi", {}, R"(0["abcde"])"},
    {"lazy_count", u"a[a-z]{2,4}?", u"abcdefghi", {}, R"(0["abc"])"},
    {"backtrack_into_group", u"(aa|aabaac|ba|b|c)*", u"aabaac", {}, R"(0["aaba","ba"])"},
    {"captures_reset_per_iteration",
     u"(z)((a+)?(b+)?(c))*",
     u"zaacbbbcac",
     {},
     R"(0["zaacbbbcac","z","ac","a",undefined,"c"])"},
    {"empty_iteration_fails", u"(a*)*", u"b", {}, R"(0["",undefined])"},
    {"empty_backref_repeated", u"(a*)b\\1+", u"baaaac", {}, R"(0["b",""])"},
    {"lookahead_capture", u"(?=(a+))", u"baaabac", {}, R"(1["","aaa"])"},
    {"lookahead_then_backref", u"(?=(a+))a*b\\1", u"baaabac", {}, R"(3["aba","a"])"},
    {"negative_lookahead_captures",
     u"(.*?)a(?!(a+)b\\2c)\\2(.*)",
     u"baaabaac",
     {},
     R"(0["baaabaac","ba",undefined,"abaac"])"},

    // Global matching: leftmost, no overlap, one unit on after an empty match.
    {"empty_matches_advance", u"a??", u"aab", kG, R"(0[""] 1[""] 2[""] 3[""])"},
    {"empty_after_match", u"a*", u"ab", kG, R"(0["a"] 1[""] 2[""])"},
    {"no_overlap", u"aa", u"aaaa", kG, R"(0["aa"] 2["aa"])"},
    {"global_off_one_match", u"\\d", u"123", {}, R"(0["1"])"},

    // Line terminators: LF, CR, U+2028, U+2029; CR LF is two.
    {"multiline_start", u"^\\w", u"a\rb\nc\r\nd\u2028e\u2029f", kGM,
     R"(0["a"] 2["b"] 4["c"] 7["d"] 9["e"] 11["f"])"},
    {"multiline_end", u"\\w$", u"a\rb\nc\r\nd\u2028e\u2029f", kGM,
     R"(0["a"] 2["b"] 4["c"] 7["d"] 9["e"] 11["f"])"},
    {"multiline_empty_lines", u"^$", u"\r\n", kGM, R"(0[""] 1[""] 2[""])"},
    {"start_only_at_start", u"^\\w", u"a\nb", kG, R"(0["a"])"},
    {"end_only_at_very_end", u"\\w$", u"a\nb\n", kG, ""},
    {"end_at_end", u"b$", u"a\nb", kG, R"(2["b"])"},
    {"dot_stops_at_terminators", u".+", u"ab\rcd\u2028ef\u2029gh\ni", kG,
     R"(0["ab"] 3["cd"] 6["ef"] 9["gh"] 12["i"])"},
    {"dot_takes_other_breaks", u".+", u"\v\f\u0085", {}, R"(0["\u000b\u000c\u0085"])"},

    // Back-references.
    {"unset_backref_is_empty", u"(a)?\\1b", u"b", {}, R"(0["b",undefined])"},
    {"forward_backref_is_empty", u"\\1(a)", u"aa", {}, R"(0["a","a"])"},
    {"backref_in_own_group", u"(a\\1)+", u"aaa", {}, R"(0["aaa","a"])"},
    {"backref_to_earlier_iteration", u"(?:(a)|b\\1)+", u"abab", {}, R"(0["abab",undefined])"},
    {"backref_after_loop", u"(?:(a)|b)*\\1c", u"abc", {}, R"(0["abc",undefined])"},
    {"backref_case_insensitive", u"(a)\\1", u"aA", kI, R"(0["aA","a"])"},
    {"two_digit_backref",
     u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10",
     u"abcdefghijj",
     {},
     R"(0["abcdefghijj","a","b","c","d","e","f","g","h","i","j"])"},

    // Repetition of possibly empty bodies.
    {"empty_alternative_skipped", u"(?:|a)*", u"aa", {}, R"(0["aa"])"},
    {"empty_iteration_within_minimum", u"(?:|a)+", u"a", {}, R"(0["a"])"},
    {"empty_iterations_up_to_count", u"(?:a|b|){2,3}c", u"abc", {}, R"(0["abc"])"},
    {"optional_empty_group", u"(a*)?", u"b", {}, R"(0["",undefined])"},
    {"quantified_lookahead", u"(?=(a))?a", u"a", {}, R"(0["a",undefined])"},
    {"lookahead_repeated", u"(?=(a)){2}a", u"a", {}, R"(0["a","a"])"},
    {"lookahead_char_also_last", u"(?=\u4e2d)[A-Z]*\u4e2d", u"ab\t\u4e2d\u00e9", kGI,
     R"(3["\u4e2d"])"},
    // PCRE2's JIT skipped the start of the match when scanning ahead for where one could begin:
    // alternatives of different lengths, the second's last character again after a repetition.
    {"start_scan_over_uneven_alternatives", u"(a|ab)(c|bcd)(d*dd)", u"abcd Gabcdd", kG,
     R"(6["abcdd","ab","c","dd"])"},

    // Repetitions that continue after an empty iteration or leave a group out of an iteration,
    // where a translation for PCRE2 would stop early or keep old captures.
    {"empty_first_alternative_repeated", u"(x?|b)+", u"xb", kG, R"(0["xb","b"] 2["",""])"},
    {"lazy_body_repeated", u"(c?\?)+", u"cc", kG, R"(0["cc","c"] 2["",""])"},
    {"nested_optional_repeated", u"(?:(?:x?)?|b)+", u"xb", kG, R"(0["xb"] 2[""])"},
    {"capture_cleared_by_other_branch", u"(?:(a)|b)+", u"ab", {}, R"(0["ab",undefined])"},
    {"nested_capture_cleared", u"((a)|b)+", u"ab", {}, R"(0["ab","b",undefined])"},
    {"lazy_count_over_optional", u"(a?){2,3}?b", u"aab", {}, R"(0["aab","a"])"},
    {"lazy_repeat_with_empty_group", u"(?:a|()){2,}?b", u"aab", {}, R"(0["aab",undefined])"},
    {"lazy_body_in_greedy_loop", u"([ab]*?)*c", u"abc", {}, R"(0["abc","b"])"},
    {"lazy_loop_then_backref", u"(a|b)*?(\\1)", u"abba", {}, R"(0["",undefined,""])"},
    {"forward_backref_in_loop", u"(\\2?(a))+", u"aaa", {}, R"(0["aaa","a","a"])"},
    {"negative_lookahead_keeps_no_capture", u"(?!(a))\\1b", u"b", {}, R"(0["b",undefined])"},
    {"quantified_lookahead_capture", u"(?=(a)|b)+\\1", u"ab", kG, R"(0["a","a"] 1["",undefined])"},
    {"line_end_alternative_repeated", u"^(?:\\w|$)+", u"ab\ncd", kGM, R"(0["ab"] 3["cd"])"},
    {"backref_keys_exclude_kelvin_sign", u"(k)\\1", u"k\u212akK", kGI, R"(2["kK","k"])"},

    // Escapes.
    {"unicode_escape", u"\\u0041\\u00e9", u"A\u00e9", {}, R"(0["A\u00e9"])"},
    {"unicode_escape_in_class", u"[\\u0041-\\u0043]+", u"ABCD", {}, R"(0["ABC"])"},
    {"short_unicode_escape", u"\\u004", u"u004", {}, R"(0["u004"])"},
    {"hex_escape", u"\\x41\\x4", u"Ax4", {}, R"(0["Ax4"])"},
    {"identity_escapes",
     u"\\z\\A\\Z\\G\\h\\R\\K\\Q\\E\\p\\e\\a\\g\\N\\X\\o\\k\\y",
     u"zAZGhRKQEpeagNXoky",
     {},
     R"(0["zAZGhRKQEpeagNXoky"])"},
    {"escaped_punctuation", u"\\.\\*\\(\\/\\-", u"x.*(/-", {}, R"(1[".*(/-"])"},
    {"control_escapes",
     u"\\t\\n\\v\\f\\r",
     u"\t\n\v\f\r",
     {},
     R"(0["\u0009\u000a\u000b\u000c\u000d"])"},
    {"control_letter", u"\\cJ\\ca", u"\n\u0001", {}, R"(0["\u000a\u0001"])"},
    {"control_without_letter", u"\\c1", u"\\c1", {}, R"(0["\c1"])"},
    {"control_in_class", u"[\\c1\\c_]+", u"\u0011\u001f", {}, R"(0["\u0011\u001f"])"},
    {"nul", u"a\\0", u"a\0"sv, {}, R"(0["a\u0000"])"},
    {"octal", u"\\101\\60", u"A0", {}, R"(0["A0"])"},
    {"octal_in_class",
     u"[\\d][\\12-\\14]{1,}[^\\d]",
     u"line1\n\n\n\n\nline2",
     {},
     R"(4["1\u000a\u000a\u000a\u000a\u000al"])"},
    {"octal_when_no_such_group", u"(a)\\11", u"a\t", {}, R"(0["a\u0009","a"])"},
    {"octal_then_digit", u"(a)\\18", u"a\u00018", {}, R"(0["a\u00018","a"])"},
    {"eight_is_literal", u"\\8\\9", u"89", {}, R"(0["89"])"},
    {"backspace_in_class", u"[\\b]", u"a\b", {}, R"(1["\u0008"])"},
    {"word_boundary_outside_class", u"\\bb", u"ab b", kG, R"(3["b"])"},

    // Classes.
    {"empty_class_never_matches", u"a[]", u"a[]", kG, ""},
    {"negated_empty_class_takes_all", u"[^]", u"\n", {}, R"(0["\u000a"])"},
    {"range_with_class_escape", u"[\\d-z]+", u"1-z", {}, R"(0["1-z"])"},
    {"dash_at_ends", u"[-a]+[b-]+", u"-ab-", {}, R"(0["-ab-"])"},
    {"literal_close_bracket", u"]", u"a]", {}, R"(1["]"])"},
    {"negated_class_escape", u"[^\\D]+", u"a12b", {}, R"(1["12"])"},

    // Braces that open no quantifier are literals.
    {"lone_brace", u"a{", u"a{", {}, R"(0["a{"])"},
    {"unfinished_count", u"a{1,", u"a{1,", {}, R"(0["a{1,"])"},
    {"count_without_min", u"a{,3}", u"a{,3}", {}, R"(0["a{,3}"])"},
    {"closing_brace", u"}", u"}", {}, R"(0["}"])"},
    {"open_count", u"a{2,}", u"aaaa", {}, R"(0["aaaa"])"},

    // White space is ECMAScript's; the other class escapes and word boundaries are ASCII.
    {"space_is_white_space_and_line_terminators",
     u"\\s+",
     u"\t\n\v\f\r \u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\ufeff\u0085",
     {},
     R"(0["\u0009\u000a\u000b\u000c\u000d \u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\ufeff"])"},
    {"space_excludes_other_format_characters", u"\\s", u"\u0085\u180e\u200b", kG, ""},
    {"non_space_excludes_ideographic_space", u"\\S+", u"a\u3000b\u00a0c", kG,
     R"(0["a"] 2["b"] 4["c"])"},
    {"negated_non_space_with_more", u"[^\\S ]+", u" \u3000\tx", {}, R"(1["\u3000\u0009"])"},
    {"space_in_negated_class", u"[^\\sa]+", u"a\u3000bc d", kG, R"(2["bc"] 5["d"])"},
    {"digit_is_ascii", u"\\d+", u"\uff11\uff12 12", {}, R"(3["12"])"},
    {"chinese_is_no_word_char", u"\\w+", u"\u4e2dabc\u6587", kG, R"(1["abc"])"},
    {"chinese_bounds_a_word", u"\\b\\w+\\b", u"\u4e2dabc\u6587", kG, R"(1["abc"])"},

    // Case-insensitive matching folds non-ASCII letters, as ECMAScript's upper-casing does.
    {"fold_latin", u"\u00e9t\u00c9", u"\u00c9T\u00e9", kI, R"(0["\u00c9T\u00e9"])"},
    {"fold_greek_sigma", u"\u03c3+", u"\u03a3\u03c2\u03c3", kI, R"(0["\u03a3\u03c2\u03c3"])"},
    {"fold_fullwidth", u"\uff41", u"\uff21", kI, R"(0["\uff21"])"},
    {"fold_range", u"[a-z]+", u"ABCxyz", kI, R"(0["ABCxyz"])"},
    {"kelvin_sign_is_no_k", u"k", u"\u212aK", kGI, R"(1["K"])"},
    {"k_is_no_kelvin_sign", u"\u212a", u"kK\u212a", kGI, R"(2["\u212a"])"},
    {"long_s_is_no_s", u"[a-z]+", u"s\u017fS", kGI, R"(0["s"] 2["S"])"},
    {"word_class_keeps_ascii", u"\\w", u"\u017f\u212a", kGI, ""},
    {"negated_k_takes_kelvin", u"[^k]", u"kK\u212a", kGI, R"(2["\u212a"])"},
    {"sharp_s_alone", u"\u00df", u"\u1e9e\u00df", kGI, R"(1["\u00df"])"},
    {"theta_symbol_folds", u"\u03b8", u"\u03d1\u0398\u03f4", kGI, R"(0["\u03d1"] 1["\u0398"])"},
    {"case_sensitive", u"ABC", u"abc ABC", kG, R"(4["ABC"])"},
    {"chinese_untouched", u"\u4e2d", u"\u4e2d", kI, R"(0["\u4e2d"])"},
    // Pairs PCRE2's own case tables lack: our table serves both matchers.
    {"newer_pair_a7da", u"\\uA7DA", u"\uA7DB", kGI, R"(0["\ua7db"])"},
    {"newer_pair_019b", u"[\\u019b]", u"\uA7DC", kGI, R"(0["\ua7dc"])"},
    {"newer_pair_0264", u"\\uA7CB", u"\u0264", kGI, R"(0["\u0264"])"},
    {"newer_pair_1c89", u"\\u1C8A+", u"\u1C89\u1C8A", kGI, R"(0["\u1c89\u1c8a"])"},
    {"newer_pair_case_sensitive", u"\\uA7DA", u"\uA7DB", kG, ""},

    // Code units: a surrogate pair is two units to ".", classes and escapes, and a lone
    // surrogate is a unit like any other.
    {"dot_takes_each_half", u".", u"\U0001F600", kG, R"(0["\ud83d"] 1["\ude00"])"},
    {"pair_is_two_dots", u"a.b", u"a\U0001F600b a\U0001F600\U0001F600b", kG, ""},
    {"two_dots_take_a_pair", u"a..b", u"a\U0001F600b", kG, R"(0["a\ud83d\ude00b"])"},
    {"negated_class_takes_each_half", u"[^a]", u"\U0001F600", kG, R"(0["\ud83d"] 1["\ude00"])"},
    {"non_space_takes_each_half", u"\\S", u"\U0001F600", kG, R"(0["\ud83d"] 1["\ude00"])"},
    {"non_word_takes_each_half", u"\\W\\D", u"\U0001F600", kG, R"(0["\ud83d\ude00"])"},
    {"escape_names_one_half", u"\\ud83d", u"\U0001F600", kG, R"(0["\ud83d"])"},
    {"pair_in_class_is_two_members", u"[\\ud83d\\ude00]", u"\U0001F600", kG,
     R"(0["\ud83d"] 1["\ude00"])"},
    {"surrogate_range", u"[\\ud800-\\udfff]", u"x\xD800y\xDFFF", kG, R"(1["\ud800"] 3["\udfff"])"},
    {"lone_low_surrogate", u"\\udc00", u"a\xDC00\U0001F600", kGI, R"(1["\udc00"])"},
    {"lone_surrogate_under_dot", u"a.", u"a\xD800", kG, R"(0["a\ud800"])"},
};

INSTANTIATE_TEST_SUITE_P(Table, EcmaSemantics, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Without this function GoogleTest would number the rows, and a
                             // failure or a test filter could not name the case it concerns.
                             return std::string(info.param.name);
                         });

// What the matcher learns about a pattern to search only runs of the characters it can take.
TEST(EcmaPatternAnalysis, HarvestPatternsNeedOnlyRunsOfTheirCharacters) {
    // The two flags are ignoreCase and multiline, in the same order as for Compile.
    auto email = TranslatePattern(PatternUnits(kEmailPattern), true, true);
    ASSERT_TRUE(email);
    CharSet emailChars = EscapeSet(kEscWord);
    // The sv suffix matters: looping over the bare literal would also visit its terminating zero
    // and add U+0000 to the expected set.
    for (char16_t c : u"-+.@"sv) emailChars.Add(c);
    // The sets are compared as a whole, so an alphabet that is too wide fails just like one that
    // misses a character. Too narrow a set would make a search by runs lose matches; too wide a
    // set would only make it less selective.
    EXPECT_TRUE(email->alphabet == emailChars);
    // The required set is narrower than the alphabet: "@" alone here, although word characters may
    // occur too. In the digit pattern below, 0 belongs to the alphabet but not to the required
    // set.
    EXPECT_TRUE(email->required == CharSet::Of(U'@'));
    // A match that depends on nothing outside its own characters can be found within a run of
    // them, without regard to what stands before or after the run.
    EXPECT_FALSE(email->looksAround);
    EXPECT_EQ(email->groupCount, 3);

    auto qq = TranslatePattern(PatternUnits(kQqPattern), true, true);
    ASSERT_TRUE(qq);
    // Span includes both of its ends, so this is all ten digits.
    EXPECT_TRUE(qq->alphabet == CharSet::Span(U'0', U'9'));
    EXPECT_TRUE(qq->required == CharSet::Span(U'1', U'9'));
    EXPECT_FALSE(qq->looksAround);
}

TEST(EcmaPatternAnalysis, CaseInsensitiveLettersBringBothCases) {
    // Ignoring case has to widen the alphabet itself. If it held only "a" and "b", a search
    // limited to runs of the alphabet would pass over "AB", which this pattern matches.
    auto p = TranslatePattern(u"ab", true, false);
    ASSERT_TRUE(p);
    CharSet expected;
    for (char16_t c : u"aAbB"sv) expected.Add(c);
    EXPECT_TRUE(p->alphabet == expected);
    auto q = TranslatePattern(u"ab", false, false);
    ASSERT_TRUE(q);
    // The same pattern with case respected must not gain the capitals.
    EXPECT_TRUE(q->alphabet == CharSet::Span(U'a', U'b'));
}

TEST(EcmaPatternAnalysis, AssertionsAndBackrefsLookAround) {
    // One pattern for each construct: line start and end, both word boundary forms, both
    // lookaheads and a back-reference. The last has its assertion inside a group in the second
    // alternative, so the analysis must carry the flag up from nested parts and not just look at
    // the top level.
    for (std::u16string_view p :
         {u"^a", u"a$", u"\\ba", u"a\\B", u"a(?=b)", u"a(?!b)", u"(a)\\1", u"x|(y^)"}) {
        auto t = TranslatePattern(p, false, true);
        ASSERT_TRUE(t) << Show(p);
        EXPECT_TRUE(t->looksAround) << Show(p);
    }
    // The counterpart: groups, alternatives, repetitions and a negated class only consume
    // characters, so none of them may set the flag. Setting it without need would not show in the
    // match results, which is why it is checked here.
    auto plain = TranslatePattern(u"(a|b)+c*[^x]", false, true);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->looksAround);
}

}  // namespace
}  // namespace qm
