// Code page 936 <-> UTF-16 and UTF-8 -> UTF-16: the default characters for bad input, the euro
// byte, private-use pairs, composition of base + mark, and the 16-byte ASCII fast path.
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

TEST(ToUtf16, DecodesWithDefaultCharacters) {
    // clang-format off
    const std::vector<DecodeCase> cases = {
        {"empty", "", u""},
        {"ascii", "a1@.", u"a1@."},
        {"two characters", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        {"second byte is a letter", "\xB0" "abc", u"\u766Ebc"},
        {"euro byte", "\x80" "5", u"\u20AC" "5"},
        {"lone lead byte at the end", "a\xB0", u"a?"},
        {"bad trail keeps following digits", "\x81" "123", u"?123"},
        {"bad trail keeps following space", "\xC4 x", u"? x"},
        {"letter is a valid trail", "\xC4@", u"\u8140"},
        {"trail 0x7F", "\x81\x7F", u"?\x7F"},
        {"trail 0xFF", "\xFE\xFF", u"??"},
        {"0xFF", "\xFF" "a", u"?a"},
        {"lead after lead", "\xB0\xB0\xA1", u"\u978D?"},
        {"user-defined area", "\xAA\xA1\xF8\xA1", u"\uE000\uE234"},
        {"unassigned position", "\xA2\xAB", u"\uE766"},
        // Pairs that later GB18030 editions gave to new characters keep their private-use code.
        {"later GB18030 additions", "\xA6\xD9\xFE\x51\xA2\xE3", u"\uE78D\uE816\uE76C"},
        {"zero byte is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // clang-format on
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf16(c.bytes), c.expected);
    }
}

// ASCII runs of every length around the 16-byte blocks, with a character, a bad byte and a
// lone lead byte in between.
TEST(ToUtf16, MixesAsciiRunsAndCharactersAtEveryOffset) {
    for (std::size_t before = 0; before <= 40; ++before) {
        for (std::size_t after : {0, 1, 15, 16, 17, 33}) {
            const std::string bytes = std::string(before, 'x') + "\xD6\xD0" + "\xFF" +
                                      std::string(after, 'y') + "\x81\x37" +
                                      std::string(after, 'z') + "\xB0";
            const std::u16string expected = std::u16string(before, u'x') + u"\u4E2D?" +
                                            std::u16string(after, u'y') + u"?7" +
                                            std::u16string(after, u'z') + u"?";
            ASSERT_EQ(ToUtf16(bytes), expected) << before << " " << after;
        }
    }
}

// Long texts are decoded in pieces; a character may straddle the border between two of them.
TEST(ToUtf16, CharactersAcrossLongTexts) {
    for (std::size_t before = 8180; before <= 8200; ++before) {
        const std::string bytes =
            std::string(before, 'x') + "\xD6\xD0\x80" + std::string(9000, 'y');
        const std::u16string expected =
            std::u16string(before, u'x') + u"\u4E2D\u20AC" + std::u16string(9000, u'y');
        ASSERT_EQ(ToUtf16(bytes), expected) << before;
        ASSERT_EQ(ToUtf16(std::string(before, 'x') + "\xB0"), std::u16string(before, u'x') + u"?");
    }
}

// Every lead byte with every valid trail byte is one character, 2,149 of them private-use ones
// (the user-defined areas and unassigned positions), and each encodes back to its pair.
TEST(CodePage, EveryPairIsOneCharacterAndRoundTrips) {
    int privateUse = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string decoded = ToUtf16(pair);
            ASSERT_EQ(decoded.size(), 1u) << std::hex << lead << " " << trail;
            EXPECT_NE(decoded[0], u'?') << std::hex << lead << " " << trail;
            if (decoded[0] >= 0xE000 && decoded[0] <= 0xE864) ++privateUse;
            EXPECT_EQ(FromUtf16(decoded), pair) << std::hex << lead << " " << trail;
        }
    }
    EXPECT_EQ(privateUse, 2149);
}

struct EncodeCase {
    const char* name;
    std::u16string units;
    std::string expected;
};

TEST(FromUtf16, EncodesWithCompositionAndDefaultCharacter) {
    // clang-format off
    const std::vector<EncodeCase> cases = {
        {"empty", u"", ""},
        {"ascii", u"a1@.", "a1@."},
        {"characters", u"\u766E\u4E2D", "\xB0" "a\xD6\xD0"},
        {"euro sign", u"\u20AC", "\x80"},
        {"precomposed", u"\u00E9", "\xA8\xA6"},
        {"base + mark composes", u"e\u0301", "\xA8\xA6"},
        {"composition inside text", u"ae\u0301b", "a\xA8\xA6" "b"},
        {"two marks compose in turn", u"u\u0308\u0304", "\xA8\xB5"},
        {"kana with voicing mark", u"\u304B\u3099", "\xA4\xAC"},
        // É is not in the code page, nor is the acute accent on its own.
        {"no precomposed character", u"E\u0301", "E?"},
        {"missing character", u"\u00C9", "?"},
        {"missing Thai character", u"a\u0E01b", "a?b"},
        // A compatibility ideograph has bytes of its own; no normalisation rewrites it.
        {"compatibility ideograph", u"\uF92C\u90CE", "\xFD\x9C\xC0\xC9"},
        {"private use", u"\uE000\uE816", "\xAA\xA1\xFE\x51"},
        {"supplementary character", u"a\U0001F600b", "a?b"},
        {"lone high surrogate", u"\xD800" "a", "?a"},
        {"lone high surrogate at the end", u"a\xD83D", "a?"},
        {"lone low surrogate", u"\xDC00\xDC00", "??"},
        {"ends at the first zero", std::u16string(u"ab\0cd", 5), "ab"},
        {"zero first", std::u16string(u"\0a", 2), ""},
    };
    // clang-format on
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromUtf16(c.units), c.expected);
    }
}

// ASCII goes 8 units at a time: a combining mark right after a block, a zero unit and a
// character at every offset from the blocks' borders.
TEST(FromUtf16, MixesAsciiRunsAndCharactersAtEveryOffset) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::u16string units = std::u16string(n, u'x') + u"e\u0301" +
                                     std::u16string(n, u'y') + u"\u4E2D" + std::u16string(n, u'z') +
                                     std::u16string(1, u'\0') + u"w";
        const std::string expected = std::string(n, 'x') + "\xA8\xA6" + std::string(n, 'y') +
                                     "\xD6\xD0" + std::string(n, 'z');
        ASSERT_EQ(FromUtf16(units), expected) << n;
    }
}

// Long texts are encoded in pieces; a composition may straddle the border between two of them.
TEST(FromUtf16, CompositionAcrossLongTexts) {
    for (std::size_t before = 4085; before <= 4100; ++before) {
        const std::u16string units = std::u16string(before, u'x') + u"u\u0308\u0304!";
        ASSERT_EQ(FromUtf16(units), std::string(before, 'x') + "\xA8\xB5!") << before;
    }
}

TEST(CodePage, MixedTextRoundTrips) {
    const std::string text =
        "\xCE\xD2\xB5\xC4\xD3\xCA\xCF\xE4 abc.def@example.com\xA3\xAC QQ 12345678901 "
        "\xB0\x61\x62\x63\x80\xA1\xA1!";
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
}

// Results of many megabytes are written into memory advised for huge pages.
TEST(CodePage, LargeTextRoundTrips) {
    std::string text;
    for (int i = 0; text.size() < (24u << 20); ++i) {
        text += "\xD6\xD0\xCE\xC4 qq:" + std::to_string(i) + " \x80\xAA\xA1\r\n";
    }
    const std::u16string units = ToUtf16(text);
    EXPECT_EQ(units.substr(0, 10), u"\u4E2D\u6587 qq:0 \u20AC\uE000");
    EXPECT_EQ(FromUtf16(units), text);
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
    bool valid;
};

TEST(Utf8, DecodesAndValidatesStrictly) {
    // clang-format off
    const std::vector<Utf8Case> cases = {
        {"empty", "", u"", true},
        {"ascii", "abc", u"abc", true},
        {"two bytes", "\xC3\xA9", u"\u00E9", true},
        {"three bytes", "\xE4\xB8\xAD", u"\u4E2D", true},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"U+FFFF", "\xEF\xBF\xBF", u"\uFFFF", true},
        {"smallest three bytes", "\xE0\xA0\x80", u"\u0800", true},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"lead F5", "\xF5\x80", u"\uFFFD\uFFFD", false},
        {"byte FF", "a\xFF", u"a\uFFFD", false},
        {"stray continuation", "\x80" "a", u"\uFFFD" "a", false},
        {"truncated at the end", "a\xE4\xB8", u"a\uFFFD", false},
        {"truncated before ascii", "\xE4\xB8" "a", u"\uFFFD" "a", false},
        {"truncated four bytes", "\xF0\x9F\x98" "\xC3\xA9", u"\uFFFD\u00E9", false},
        {"code page 936 bytes", "\xD6\xD0", u"\uFFFD\uFFFD", false},
    };
    // clang-format on
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

// Bytes that begin a valid UTF-8 text: valid ones, and valid ones cut inside their last
// character, but not a cut sequence that could never be completed.
TEST(Utf8, PrefixAllowsOnlyACharacterCutByTheEnd) {
    // clang-format off
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"abc\xE4\xB8\xAD", true},
        {"a\xE4\xB8", true},
        {"a\xE4", true},
        {"\xF0\x9F\x98", true},
        {"\xF4\x8F", true},
        {"\xE0\xA0", true},
        {"\xE4\xB8" "a", false},       // cut, then more
        {"\xE4\xB8\xE4\xB8", false},  // cut twice
        {"\xF4\x90", false},           // beyond U+10FFFF however it ends
        {"\xED\xA0", false},           // a surrogate
        {"\xE0\x80", false},           // overlong
        {"\xC0", false},                // never a first byte
        {"\xF5", false},
        {"a\x80", false},               // a continuation byte on its own
        {"\xB0\x61" "abc", false},      // code page 936 bytes
    };
    // clang-format on
    for (const auto& [bytes, prefix] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(IsUtf8Prefix(bytes), prefix);
    }
}

TEST(Utf8, SequencesAcrossLongTexts) {
    for (std::size_t before = 8185; before <= 8195; ++before) {
        const std::string good = std::string(before, 'x') + "\xF0\x9F\x98\x80" + "\xE4\xB8\xAD";
        ASSERT_EQ(Utf8ToUtf16(good), std::u16string(before, u'x') + u"\U0001F600\u4E2D");
        ASSERT_TRUE(IsValidUtf8(good));
        const std::string bad = std::string(before, 'x') + "\xF0\x9F\x98" + "y";
        ASSERT_EQ(Utf8ToUtf16(bad), std::u16string(before, u'x') + u"\uFFFDy");
        ASSERT_FALSE(IsValidUtf8(bad));
    }
}

TEST(Utf8, FindsBadBytesAfterLongAsciiRuns) {
    for (std::size_t before = 0; before <= 40; ++before) {
        const std::string good = std::string(before, 'x') + "\xC3\xA9" + std::string(17, 'y');
        ASSERT_TRUE(IsValidUtf8(good)) << before;
        ASSERT_EQ(Utf8ToUtf16(good),
                  std::u16string(before, u'x') + u"\u00E9" + std::u16string(17, u'y'));
        const std::string bad = std::string(before, 'x') + "\xC3" + std::string(17, 'y');
        ASSERT_FALSE(IsValidUtf8(bad)) << before;
        ASSERT_EQ(Utf8ToUtf16(bad),
                  std::u16string(before, u'x') + u"\uFFFD" + std::u16string(17, u'y'));
    }
}

}  // namespace
}  // namespace qm
