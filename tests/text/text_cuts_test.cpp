// Cutting a text between markers (the marker rules, the quote placeholder, start and letter case)
// and joining a separated text's distinct pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace qm {
namespace {

struct BetweenCase {
    const char* text;
    const char* left;
    const char* right;
    TextBetweenOptions options;
    const char* expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text)) << " between "
        << testing::PrintToString(std::string(c.left)) << " and "
        << testing::PrintToString(std::string(c.right));
}

class TextBetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsBetweenMarkers) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.options), c.expected);
}

// "#引号" in code page 936.
#define QUOTE_PLACEHOLDER "#\xD2\xFD\xBA\xC5"

INSTANTIATE_TEST_SUITE_P(
    Markers, TextBetweenTest,
    testing::Values(
        BetweenCase{"User-Agent: X/1\r\nA: b", "User-Agent:", "\r\n", {}, " X/1"},
        BetweenCase{"a [b] c", "{", "]", {}, ""},  // left marker missing
        BetweenCase{"a ]b[ c", "[", "]", {}, ""},  // right marker not behind the left
        BetweenCase{"a [] c", "[", "]", {}, ""},   // adjacent markers
        BetweenCase{"aXa", "aX", "Xa", {}, ""},    // the right marker never overlaps
        BetweenCase{"abcb", "b", "b", {}, "c"},    // it may begin right behind the left
        BetweenCase{"id=\"v1\" x", "id=" QUOTE_PLACEHOLDER, QUOTE_PLACEHOLDER, {}, "v1"},
        BetweenCase{"id=" QUOTE_PLACEHOLDER "v1" QUOTE_PLACEHOLDER,
                    "id=" QUOTE_PLACEHOLDER,
                    QUOTE_PLACEHOLDER,
                    {},
                    ""},  // the placeholder is not matched
        BetweenCase{"[a][b]", "[", "]", {.startPosition = 2}, "b"},
        BetweenCase{"[a][b]", "[", "]", {.startPosition = 0}, "a"},
        BetweenCase{"[a][b]", "[", "]", {.startPosition = 7}, ""},
        BetweenCase{"SET-COOKIE: a=1;", "set-cookie:", ";", {}, ""},
        BetweenCase{"SET-COOKIE: a=1;", "set-cookie:", ";", {.ignoreCase = true}, " a=1"}));

TEST(JoinDistinctTest, KeepsEachPieceOnceInFirstOrder) {
    EXPECT_EQ(JoinDistinct("a=1; b=2; a=1; c=3; b=2", "; "), "a=1; b=2; c=3");
    EXPECT_EQ(JoinDistinct("a=1; A=1", "; "), "a=1; A=1");
    EXPECT_EQ(JoinDistinct("x;;y;", ";"), "x;;y");
    EXPECT_EQ(JoinDistinct("", "; "), "");
}

// The plain way: each piece compared with every piece taken before it.
Text JoinDistinctByScanning(std::string_view text, std::string_view separator) {
    std::vector<Text> taken;
    Text joined;
    for (Text& piece : SplitText(text, separator)) {
        if (std::find(taken.begin(), taken.end(), piece) != taken.end()) continue;
        joined += piece;
        joined += separator;
        taken.push_back(std::move(piece));
    }
    return TextLeft(joined, TextLength(joined) - TextLength(separator));
}

// Random texts of few distinct pieces, so repeats are common; B0 3B is one character, so its
// second byte is no separator; empty pieces and separators at either end.
TEST(JoinDistinctTest, SameResultAsComparingWithEveryTakenPiece) {
    std::mt19937 random(7);
    const char* const parts[] = {"a=1", "b", "a=1 ", "\xB0", "\xB0;", ";", "; ", " ", "A=1", ""};
    for (int round = 0; round < 5000; ++round) {
        Text text;
        for (unsigned n = random() % 12; n > 0; --n) text += parts[random() % std::size(parts)];
        const std::string_view separator = random() % 2 == 0 ? ";" : "; ";
        ASSERT_EQ(JoinDistinct(text, separator), JoinDistinctByScanning(text, separator))
            << "text \"" << text << "\", separator \"" << separator << "\"";
    }
}

}  // namespace
}  // namespace qm
