// Text operations: positions from 1, -1 for "not found", double-byte units that a search never
// splits, ASCII-only case folding and the full-width forms that ToInt and the trims know.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace qm {
namespace {

// Code page 936 bytes used below: 癮 is B0 61 (its second byte is the letter a), 页 is D2 B3,
// the full-width space is A1 A1 and the full-width digits are A3 B0..A3 B9.
const Text kYin = "\xB0\x61";
const Text kFullSpace = "\xA1\xA1";

TEST(TextCutting, CountsPlainBytes) {
    EXPECT_EQ(TextLeft("abc", 2), "ab");
    EXPECT_EQ(TextLeft("abc", 5), "abc");
    EXPECT_EQ(TextLeft("abc", 0), "");
    EXPECT_EQ(TextLeft("abc", -1), "");
    EXPECT_EQ(TextRight("abc", 2), "bc");
    EXPECT_EQ(TextRight("abc", 9), "abc");
    EXPECT_EQ(TextRight("abc", 0), "");
    EXPECT_EQ(TextMid("abcde", 2, 3), "bcd");
    EXPECT_EQ(TextMid("abcde", 4, 10), "de");
    EXPECT_EQ(TextMid("abcde", 0, 2), "");  // position 0 lies before the text
    EXPECT_EQ(TextMid("abcde", 6, 1), "");
    EXPECT_EQ(TextMid("abcde", 1, 0), "");
    // Cutting ignores character boundaries.
    EXPECT_EQ(TextMid(kYin + "bc", 2, 2), "ab");
    EXPECT_EQ(TextLength(kYin + "bc"), 4);
    EXPECT_EQ(BytesLength(Bytes{1, 2, 0}), 3);
}

struct FindCase {
    const char* name;
    Text t;
    Text s;
    std::optional<int> start;
    bool ignoreCase;
    int expected;
};

TEST(FindText, FindsFirstOccurrenceOnUnitBoundaries) {
    // clang-format off
    const std::vector<FindCase> cases = {
        {"plain", "abcabc", "bc", {}, false, 2},
        {"from start", "abcabc", "bc", 3, false, 5},
        {"start on the occurrence", "abcabc", "bc", 5, false, 5},
        {"start below 1 counts as 1", "abc", "a", -3, false, 1},
        {"start 0 counts as 1", "abc", "a", 0, false, 1},
        {"start at the last byte", "abc", "c", 3, false, 3},
        {"start beyond the end", "abc", "c", 4, false, -1},
        {"missing", "abc", "d", {}, false, -1},
        {"longer than text", "ab", "abc", {}, false, -1},
        {"empty text", "", "a", {}, false, -1},
        {"empty s", "abc", "", {}, false, 1},
        {"empty s from a later start", "abc", "", 3, false, 1},
        {"empty s past the end", "abc", "", 4, false, -1},
        {"empty s in empty text", "", "", {}, false, -1},
        {"never on a second byte", kYin + "a", "a", {}, false, 3},
        {"start on a second byte", kYin + "a", "a", 2, false, 3},
        {"double-byte needle", "x\xB0\xA1y", "\xB0\xA1", {}, false, 2},
        // In a run of high bytes the pairs are counted from the last byte below 0x80.
        {"pairs counted from a low byte", "a\xB0\xB0\xB0\xB0", "\xB0\xB0", 3, false, 4},
        {"case differs", "ABC", "b", {}, false, -1},
        {"ignore case", "ABC", "b", {}, true, 2},
        {"ignore case in needle", "abc", "BC", {}, true, 2},
        // The second byte of a double-byte character is not an ASCII letter.
        {"ignore case keeps second bytes", "\xB0" "A", kYin, {}, true, -1},
        {"ignore case is ASCII only", "\xA3\xC1", "\xA3\xE1", {}, true, -1},
    };
    // clang-format on
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindText(c.t, c.s, c.start, c.ignoreCase), c.expected);
    }
}

TEST(FindTextReverse, FindsLastOccurrenceWhollyBeforeStart) {
    // clang-format off
    const std::vector<FindCase> cases = {
        {"dot before 4", "a.b.c", ".", 4, false, 2},
        {"dot before 5", "a.b.c", ".", 5, false, 4},
        {"whole text", "a.b.c", ".", {}, false, 4},
        {"start beyond the end", "a.b.c", ".", 100, false, 4},
        {"start 1", "a.b.c", ".", 1, false, -1},
        {"start 0", "a.b.c", ".", 0, false, -1},
        {"start -1", "a.b.c", ".", -1, false, -1},
        {"must end before start", "abcd", "cd", 4, false, -1},
        {"ends just before start", "abcd", "cd", 5, false, 3},
        {"missing", "abc", "x", {}, false, -1},
        {"empty s", "abc", "", {}, false, -1},
        {"never on a second byte", kYin, "a", {}, false, -1},
        {"after a double-byte char", kYin + "a", "a", {}, false, 3},
        {"ignore case", "A.B", "b", {}, true, 3},
        {"case differs", "A.B", "b", {}, false, -1},
    };
    // clang-format on
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindTextReverse(c.t, c.s, c.start, c.ignoreCase), c.expected);
    }
}

struct ReplaceCase {
    const char* name;
    Text t;
    Text s;
    ReplaceOptions options;
    Text expected;
};

TEST(ReplaceSubtext, ReplacesLeftToRight) {
    // clang-format off
    const std::vector<ReplaceCase> cases = {
        {"removes by default", "aXbXc", "X", {}, "abc"},
        {"replacement", "aXbXc", "X", {.replacement = "--"}, "a--b--c"},
        {"from start", "aXbXc", "X", {.replacement = "-", .start = 3}, "aXb-c"},
        {"start on the occurrence", "aXbXc", "X", {.replacement = "-", .start = 2}, "a-b-c"},
        {"start below 1", "aXbXc", "X", {.replacement = "-", .start = -2}, "a-b-c"},
        {"count", "aXbXcX", "X", {.replacement = "-", .count = 2}, "a-b-cX"},
        {"start and count", "XaXbXc", "X", {.replacement = "-", .start = 2, .count = 1}, "Xa-bXc"},
        {"count 0", "aXb", "X", {.replacement = "-", .count = 0}, "aXb"},
        {"count below 0", "aXb", "X", {.replacement = "-", .count = -1}, "aXb"},
        {"empty s", "aXb", "", {.replacement = "-"}, "aXb"},
        {"start beyond the end", "aXb", "X", {.replacement = "-", .start = 4}, "aXb"},
        {"case sensitive", "aXbxc", "x", {.replacement = "-"}, "aXb-c"},
        {"ignore case", "aXbxc", "x", {.replacement = "-", .caseSensitive = false}, "a-b-c"},
        {"resumes after a replacement", "aaa", "aa", {.replacement = "b"}, "ba"},
        {"replacement holding s", "aa", "a", {.replacement = "aa"}, "aaaa"},
        {"never on a second byte", kYin + "a", "a", {.replacement = "b"}, kYin + "b"},
        {"double-byte s", "1\xD2\xB3" "2\xD2\xB3", "\xD2\xB3", {.replacement = "p"}, "1p2p"},
        {"s ending in a lead byte", kYin, "\xB0", {.replacement = "x"}, "xa"},
    };
    // clang-format on
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceSubtext(c.t, c.s, c.options), c.expected);
    }
}

struct SplitCase {
    const char* name;
    Text t;
    Text d;
    std::vector<Text> expected;
};

TEST(SplitText, KeepsInnerEmptyPiecesButNoneAfterAFinalDelimiter) {
    // clang-format off
    const std::vector<SplitCase> cases = {
        {"adjacent and final delimiters", "a;;b;", ";", {"a", "", "b"}},
        {"no delimiter", "abc", ";", {"abc"}},
        {"leading delimiter", ";a", ";", {"", "a"}},
        {"delimiter alone", ";", ";", {""}},
        {"two delimiters alone", ";;", ";", {"", ""}},
        {"empty text", "", ";", {}},
        {"empty delimiter", "a;b", "", {"a;b"}},
        {"long delimiter", "a\r\nb\r\n\r\nc", "\r\n", {"a", "b", "", "c"}},
        {"overlapping delimiter", "a;;;b", ";;", {"a", ";b"}},
        // B0 3B is one character, so its second byte is no delimiter.
        {"never on a second byte", "\xB0;x;y", ";", {"\xB0;x", "y"}},
        {"double-byte delimiter", "a\xA1\xA2" "b", "\xA1\xA2", {"a", "b"}},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitText(c.t, c.d), c.expected);
    }
}

struct SpacesCase {
    Text t;
    Text trimmed;
    Text withoutSpaces;
};

TEST(Spaces, DropsAsciiAndFullWidthSpacesOnly) {
    // clang-format off
    const std::vector<SpacesCase> cases = {
        {"  a b  ", "a b", "ab"},
        {kFullSpace + " a" + kFullSpace + "b " + kFullSpace, "a" + kFullSpace + "b", "ab"},
        {"\ta\r\n", "\ta\r\n", "\ta\r\n"},
        {"   ", "", ""},
        {kFullSpace, "", ""},
        {"", "", ""},
        // B0 A1 is one character, then A1 stands alone: no full-width space here.
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
        // A character whose second byte is 0x20 keeps it.
        {" \xB0  ", "\xB0 ", "\xB0 "},
    };
    // clang-format on
    for (const SpacesCase& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(TrimBoth(c.t), c.trimmed);
        EXPECT_EQ(RemoveSpaces(c.t), c.withoutSpaces);
    }
}

TEST(ToLower, FoldsAsciiLettersOnly) {
    EXPECT_EQ(ToLower("AbC-XYZ@Q.COM"), "abc-xyz@q.com");
    EXPECT_EQ(ToLower("\xB0\x41\x42"), "\xB0\x41\x62");  // B0 41 is one character
    EXPECT_EQ(ToLower("\xA3\xC1"), "\xA3\xC1");          // full-width A stays
    EXPECT_EQ(ToLower(""), "");
}

// Byte-wise: a letter after a byte of 0x80 or above is folded too, as libcurl folds host names.
TEST(LowerAsciiBytes, FoldsEveryAsciiLetterByte) {
    EXPECT_EQ(LowerAsciiBytes("AbC-XYZ@Q.COM"), "abc-xyz@q.com");
    EXPECT_EQ(LowerAsciiBytes("\xB0\x41\x42"), "\xB0\x61\x62");
    EXPECT_EQ(LowerAsciiBytes("\xA3\xC1[@`{"), "\xA3\xC1[@`{");
    EXPECT_EQ(LowerAsciiBytes(""), "");
}

TEST(ToInt, ReadsLeadingDecimalNumber) {
    // clang-format off
    const std::vector<std::pair<Text, std::int32_t>> cases = {
        {"\xA3\xB1\xA3\xB2\xA3\xB3", 123},  // full-width 123
        {"12ab", 12},
        {"2\xD2\xB3", 2},  // 2页
        {" -5", -5},
        {"+7", 7},
        {"\t\n 42", 42},
        {"", 0},
        {"abc", 0},
        {"1 2", 1},
        {"- 5", 0},
        {"--5", 0},
        {"\xA3\xAD\xA3\xB5", -5},      // full-width minus 5
        {"\xA3\xAB\xA3\xB8", 8},       // full-width plus 8
        {"\xA1\xA1\xA3\xB9" "0", 90},  // full-width space, 9, then ASCII 0
        {"\xB0\xA3\xB1", 0},            // B0 A3 is one character; B1 alone is no digit
        {"2147483647", INT_MAX},
        {"2147483648", INT_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"-2147483649", INT_MAX},
        {"99999999999", 1215752191},  // 99999999999 mod 2^32
    };
    // clang-format on
    for (const auto& [t, expected] : cases) {
        SCOPED_TRACE(t);
        EXPECT_EQ(ToInt(t), expected);
    }
}

TEST(Conversions, NumbersBytesAndBlanks) {
    EXPECT_EQ(ToText(std::int64_t{0}), "0");
    EXPECT_EQ(ToText(std::int64_t{-12}), "-12");
    EXPECT_EQ(ToText(std::int64_t{1234567890123}), "1234567890123");
    EXPECT_EQ(ToText(std::int64_t{INT64_MIN}), "-9223372036854775808");

    EXPECT_EQ(ToText(Bytes{'a', 0, 'b'}), "a");
    EXPECT_EQ(ToText(Bytes{'a', 'b'}), "ab");
    EXPECT_EQ(ToText(Bytes{}), "");
    EXPECT_EQ(ToBytes("a\xB0"), (Bytes{'a', 0xB0}));
    EXPECT_EQ(ToBytes(""), Bytes{});

    EXPECT_EQ(CharFromCode(65), "A");
    EXPECT_EQ(CharFromCode(0x141), "A");  // the low byte
    EXPECT_EQ(CharFromCode(0xB0), "\xB0");
    EXPECT_EQ(CharFromCode(0), "");
    EXPECT_EQ(CharFromCode(0x100), "");

    EXPECT_EQ(BlankText(3), "   ");
    EXPECT_EQ(BlankText(0), "");
    EXPECT_EQ(BlankText(-2), "");
    EXPECT_EQ(BlankBytes(2), (Bytes{0, 0}));
    EXPECT_EQ(BlankBytes(0), Bytes{});

    EXPECT_EQ(BytesLeft(Bytes{1, 2, 3}, 2), (Bytes{1, 2}));
    EXPECT_EQ(BytesLeft(Bytes{1, 2, 3}, 7), (Bytes{1, 2, 3}));
    EXPECT_EQ(BytesLeft(Bytes{1, 2, 3}, 0), Bytes{});
}

}  // namespace
}  // namespace qm
