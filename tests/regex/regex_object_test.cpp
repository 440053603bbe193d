// RegexObject over code page 936 texts: the harvest patterns, options and their defaults,
// failure values, positions, submatches, Replace and copies.
#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "regex/subject_units.h"
#include "text/codepage.h"

namespace qm {
namespace {

// Code page 936 bytes of a text written in UTF-16.
Text Gbk(std::u16string_view units) { return FromUtf16(units); }

std::vector<Text> AllMatches(const RegexObject& r) {
    std::vector<Text> out;
    for (int i = 1; i <= r.GetMatchCount(); ++i) out.push_back(r.GetMatchText(i));
    return out;
}

std::vector<Text> Harvest(std::string_view pattern, std::string_view text) {
    RegexObject r;
    EXPECT_TRUE(r.Create(pattern, text));
    return AllMatches(r);
}

using Texts = std::vector<Text>;

TEST(RegexObjectHarvest, QqNumbers) {
    EXPECT_EQ(Harvest(kQqPattern, "12345678901234"), Texts{"1234567890"});
    EXPECT_EQ(Harvest(kQqPattern, "0123456"), Texts{"123456"});
    EXPECT_EQ(Harvest(kQqPattern, "123456789012345"), (Texts{"1234567890", "12345"}));
    EXPECT_EQ(Harvest(kQqPattern, "QQ:1234 00012345,98765"), (Texts{"12345", "98765"}));
    EXPECT_EQ(Harvest(kQqPattern, Gbk(u"\u6211\u7684QQ\u662f10001\u3002")), Texts{"10001"});
}

TEST(RegexObjectHarvest, SecondByteIsNeverALetter) {
    // 癮 is B0 61 in code page 936: its second byte equals "a".
    EXPECT_EQ(Harvest("[a-z]+",
                      "\xB0"
                      "abc"),
              Texts{"bc"});
    EXPECT_EQ(Harvest("a",
                      "\xB0"
                      "a"),
              Texts{});
}

TEST(RegexObjectHarvest, ChineseCharactersAreNoWordCharacters) {
    EXPECT_EQ(Harvest("\\w+",
                      "\xD6\xD0"
                      "abc"
                      "\xCE\xC4"),
              Texts{"abc"});  // 中abc文
    Text page = Gbk(u"\u8054\u7cfbabc.d@ef-g.com\u6216x_y+z@qq.com.cn\uff0c\u8c22\u8c22 no@at");
    EXPECT_EQ(Harvest(kEmailPattern, page), (Texts{"abc.d@ef-g.com", "x_y+z@qq.com.cn"}));
}

TEST(RegexObjectCreate, EmptyTextGivesNoMatch) {
    RegexObject r;
    EXPECT_TRUE(r.Create(kEmailPattern, ""));
    EXPECT_EQ(r.GetMatchCount(), 0);
    EXPECT_EQ(r.GetSubmatchCount(), 0);
}

// A group repeated zero times is never entered, whatever it holds: a start assertion inside it
// (as one alternative) does not tie the whole pattern to the start of the text.
TEST(RegexObjectCreate, AGroupRepeatedZeroTimesDoesNotAnchorThePattern) {
    const std::u16string subject = u"12\u00e9x 34";  // a letter beyond ASCII before the match
    for (const char* pattern : {"(?:a|^){0}x", "(a|^){0,0}x", "((\\r?){3}\\4|^[^]){0}x"}) {
        RegexObject regex;
        regex.Create(pattern, subject, {.multiline = false, .global = false});
        ASSERT_EQ(regex.GetMatchCount(), 1) << pattern;
        EXPECT_EQ(regex.GetMatchText(1), "x") << pattern;
    }
}

TEST(RegexObjectCreate, RejectedPatternKeepsPatternAndHasNoMatches) {
    RegexObject r;
    ASSERT_TRUE(r.Create("a", "aaa"));
    EXPECT_FALSE(r.Create("(abc", "abc abc"));
    EXPECT_EQ(r.GetPattern(), "(abc");
    EXPECT_EQ(r.GetMatchCount(), 0);
    EXPECT_EQ(r.GetMatchText(1), "");
    EXPECT_EQ(r.GetSubmatchCount(), 0);
    EXPECT_EQ(r.GetSubmatchText(1, 1), "");
    EXPECT_EQ(r.Replace("x"), "");
}

// A job lets go of each page before the next arrives: the object then holds no matches, a copy
// made before keeps its own, and the next Create (also on an object never created) works.
TEST(RegexObjectCreate, ReleaseSubjectLeavesNoMatchesAndTheObjectReusable) {
    RegexObject r;
    ASSERT_TRUE(r.Create(kQqPattern, "QQ 123456789, 987654321"));
    const RegexObject copy(r);
    r.ReleaseSubject();
    EXPECT_EQ(r.GetMatchCount(), 0);
    EXPECT_EQ(r.GetMatchText(1), "");
    EXPECT_EQ(r.GetSubmatchCount(), 0);
    EXPECT_EQ(r.Replace("x"), "");
    EXPECT_EQ(r.GetPattern(), kQqPattern);
    EXPECT_EQ(AllMatches(copy), (Texts{"123456789", "987654321"}));
    EXPECT_EQ(copy.Replace("x"), "QQ x, x");

    ASSERT_TRUE(r.Create(kQqPattern, std::u16string(u"10001\u4E2D20002")));
    EXPECT_EQ(AllMatches(r), (Texts{"10001", "20002"}));

    RegexObject fresh;
    fresh.ReleaseSubject();
    EXPECT_EQ(fresh.GetMatchCount(), 0);
    ASSERT_TRUE(fresh.Create("[a-z]+", "ab 12 cd"));
    EXPECT_EQ(AllMatches(fresh), (Texts{"ab", "cd"}));
}

// The object says whether its last search reached the end of the subject. One match of
// (?:(a)|b)*c over 4,000,001 units needs more than the stack of a search holds: the search is
// cut at its first start position, so it reports no match and an incomplete search, and the
// next Create, complete again, says so too.
TEST(RegexObjectCreate, LastSearchCompleteSaysWhetherALimitCutTheSearch) {
    RegexObject r;
    EXPECT_TRUE(r.LastSearchComplete());
    std::string hostile;
    for (int i = 0; i < 2'000'000; ++i) hostile += "ab";
    hostile += "c";
    ASSERT_TRUE(r.Create("x|(?:(a)|b)*c", "x " + hostile));
    EXPECT_FALSE(r.LastSearchComplete());
    EXPECT_EQ(AllMatches(r), Texts{"x"});  // what came before the cut
    ASSERT_TRUE(r.Create("(?:(a)|b)*c", "abc"));
    EXPECT_TRUE(r.LastSearchComplete());
    EXPECT_EQ(AllMatches(r), Texts{"abc"});
    EXPECT_FALSE(r.Create("(", "abc"));
    EXPECT_TRUE(r.LastSearchComplete());
}

TEST(RegexObjectCreate, QueriesBeforeCreate) {
    RegexObject r;
    EXPECT_EQ(r.GetPattern(), "");
    EXPECT_EQ(r.GetMatchCount(), 0);
    EXPECT_EQ(r.GetMatchText(1), "");
    EXPECT_EQ(r.GetSubmatchText(1, 1), "");
    EXPECT_EQ(r.GetSubmatchCount(), 0);
    EXPECT_EQ(r.Replace("x"), "");
}

TEST(RegexObjectCreate, OptionsAndDefaults) {
    RegexObject r;
    ASSERT_TRUE(r.Create("ABC", "abc ABC"));
    EXPECT_EQ(AllMatches(r), (Texts{"abc", "ABC"}));  // case-insensitive by default
    ASSERT_TRUE(r.Create("ABC", "abc ABC", {.caseSensitive = true}));
    EXPECT_EQ(AllMatches(r), Texts{"ABC"});
    ASSERT_TRUE(r.Create("\\d", "1 2 3", {.global = false}));
    EXPECT_EQ(AllMatches(r), Texts{"1"});
    ASSERT_TRUE(r.Create("\\d", "x", {.global = false}));
    EXPECT_EQ(r.GetMatchCount(), 0);
    ASSERT_TRUE(r.Create("^\\w$", "a\r\nb"));  // multiline by default
    EXPECT_EQ(AllMatches(r), (Texts{"a", "b"}));
    ASSERT_TRUE(r.Create("^\\w$", "a\r\nb", {.multiline = false}));
    EXPECT_EQ(r.GetMatchCount(), 0);
    ASSERT_TRUE(r.Create("a.b", "a\nb"));  // no "single line" mode: . never takes a line break
    EXPECT_EQ(r.GetMatchCount(), 0);
}

TEST(RegexObjectCreate, QuoteMarker) {
    const Text marker = "#\xD2\xFD\xBA\xC5";  // #引号
    const Text pattern = marker + "(\\w+)" + marker;
    RegexObject r;
    ASSERT_TRUE(r.Create(pattern, "say \"hello\" #x", {.expandQuoteMarker = true}));
    EXPECT_EQ(r.GetPattern(), "\"(\\w+)\"");
    EXPECT_EQ(AllMatches(r), Texts{"\"hello\""});
    ASSERT_TRUE(r.Create(pattern, "say \"hello\""));
    EXPECT_EQ(r.GetPattern(), pattern);
    EXPECT_EQ(r.GetMatchCount(), 0);
    ASSERT_TRUE(r.Create(pattern, "say " + marker + "hi" + marker));
    EXPECT_EQ(r.GetMatchCount(), 1);
}

TEST(RegexObjectQuery, IndexOutOfRangeGivesEmptyText) {
    RegexObject r;
    ASSERT_TRUE(r.Create("\\d+", "a1b22"));
    ASSERT_EQ(r.GetMatchCount(), 2);
    EXPECT_EQ(r.GetMatchText(0), "");
    EXPECT_EQ(r.GetMatchText(3), "");
    EXPECT_EQ(r.GetMatchText(-1), "");
    EXPECT_EQ(r.GetMatchText(2), "22");
}

TEST(RegexObjectQuery, Positions) {
    RegexObject r;
    int position = 99;
    ASSERT_TRUE(r.Create("[a-z]+",
                         "\xD6\xD0"
                         "abc"));  // 中abc: FirstIndex 1
    EXPECT_EQ(r.GetMatchText(1, &position), "abc");
    EXPECT_EQ(position, 2);

    ASSERT_TRUE(r.Create("aa", "aaaa"));  // second match: FirstIndex 2, found from byte 2
    ASSERT_EQ(r.GetMatchCount(), 2);
    EXPECT_EQ(r.GetMatchText(2, &position), "aa");
    EXPECT_EQ(position, 1);

    // The subject converts back only up to a zero byte, so the needle is not found: -2.
    ASSERT_TRUE(r.Create("b", std::string_view("a\0b", 3)));
    EXPECT_EQ(r.GetMatchText(1, &position), "b");
    EXPECT_EQ(position, -2);

    ASSERT_TRUE(r.Create("(\\w+)@(\\w+)", "\xD6\xD0x@yz"));  // 中x@yz
    EXPECT_EQ(r.GetSubmatchText(1, 2, &position), "yz");
    EXPECT_EQ(position, 4);
}

TEST(RegexObjectQuery, Submatches) {
    RegexObject r;
    ASSERT_TRUE(r.Create("(a)|(b)", "b a"));
    EXPECT_EQ(r.GetSubmatchCount(), 2);
    EXPECT_EQ(r.GetSubmatchText(1, 1), "");  // took no part
    EXPECT_EQ(r.GetSubmatchText(1, 2), "b");
    EXPECT_EQ(r.GetSubmatchText(2, 1), "a");
    EXPECT_EQ(r.GetSubmatchText(1, 0), "");
    EXPECT_EQ(r.GetSubmatchText(1, 3), "");
    EXPECT_EQ(r.GetSubmatchText(3, 1), "");

    ASSERT_TRUE(r.Create("(a)(b)", "xyz"));
    EXPECT_EQ(r.GetSubmatchCount(), 0);

    ASSERT_TRUE(r.Create(kEmailPattern, Gbk(u"\u4e2da.b@c-d.e.com")));
    EXPECT_EQ(r.GetSubmatchCount(), 3);
    EXPECT_EQ(r.GetSubmatchText(1, 1), ".b");
    EXPECT_EQ(r.GetSubmatchText(1, 2), ".e");  // the last repetition
    EXPECT_EQ(r.GetSubmatchText(1, 3), "");
    EXPECT_EQ(r.GetMatchText(1), "a.b@c-d.e.com");
}

TEST(RegexObjectReplace, ExpandsDollarForms) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"\\d", "x1y2z", "$&$&", "x11y22z"},
        {"\\d", "x1y2z", "[$`]", "x[x]y[x1y]z"},
        {"\\d", "x1y2z", "[$']", "x[y2z]y[z]z"},
        {"\\d", "x1y2z", "$$", "x$y$z"},
        {"\\d", "x1y2z", "$", "x$y$z"},
        {"\\d", "x1y2z", "$x$", "x$x$y$x$z"},
        {"\\d", "x1y2z", "$1$0", "x$1$0y$1$0z"},
        {"(a)(b)?", "ab a", "$2$1", "ba a"},
        {"(a)(b)?", "ab a", "$01", "a a"},
        {"(a)(b)?", "ab a", "$10", "a0 a0"},
        {"(a)(b)?", "ab a", "$21", "b1 1"},
        {"(a)(b)?", "ab a", "$3|$00", "$3|$00 $3|$00"},
        {"x*", "ab", "-", "-a-b-"},
        {"q", "ab", "-", "ab"},
        {"[a-z]+",
         "\xD6\xD0"
         "abc"
         "\xCE\xC4",
         "[$&]", "\xD6\xD0[abc]\xCE\xC4"},
        {"b", "abc", "\xD6\xD0",
         "a\xD6\xD0"
         "c"},
    };
    for (const Case& c : cases) {
        RegexObject r;
        ASSERT_TRUE(r.Create(c.pattern, c.subject));
        EXPECT_EQ(r.Replace(c.replacement), c.expected)
            << c.pattern << " over " << c.subject << " with " << c.replacement;
    }
}

TEST(RegexObjectReplace, NonGlobalReplacesTheFirstMatchOnly) {
    RegexObject r;
    ASSERT_TRUE(r.Create("o", "foo boo", {.global = false}));
    EXPECT_EQ(r.Replace("0"), "f0o boo");
}

TEST(RegexObjectCopy, SharesMatchesAndKeepsItsOwnSubject) {
    RegexObject original;
    ASSERT_TRUE(original.Create("[a-z]+",
                                "\xD6\xD0"
                                "abc"));
    RegexObject copy(original);
    ASSERT_TRUE(original.Create("\\d+", "12 34"));
    EXPECT_EQ(AllMatches(original), (Texts{"12", "34"}));
    EXPECT_EQ(AllMatches(copy), Texts{"abc"});
    int position = 0;
    EXPECT_EQ(copy.GetMatchText(1, &position), "abc");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(copy.GetPattern(), "[a-z]+");
    EXPECT_EQ(copy.Replace("x"), "\xD6\xD0x");

    RegexObject assigned;
    assigned = original;
    EXPECT_EQ(AllMatches(assigned), (Texts{"12", "34"}));
    EXPECT_EQ(assigned.Replace("#"), "# #");
}

// A large subject is converted a slice at a time; the slices must give what the whole gives:
// random bytes (double-byte characters, bad lead bytes, ASCII, zero bytes) of several slices,
// converted into a buffer that already holds an earlier, longer subject.
TEST(RegexObjectSubject, SlicedConversionEqualsTheWholeConversion) {
    std::mt19937 rng(936);
    std::uniform_int_distribution<int> byte(0, 255);
    std::u16string units = u"left over";
    for (std::size_t size : {300000u, 70000u, 16385u, 100u}) {
        std::string text(size, '\0');
        for (char& c : text) c = static_cast<char>(byte(rng));
        ConvertSubject(text, units);
        ASSERT_EQ(units, ToUtf16(text)) << size;
    }
}

}  // namespace
}  // namespace qm
