// The compiled-in code page 936 table against the system's own converter (codepage_oracle.h):
// every pair it knows decodes as it says, the pairs it rejects (glibc's iconv rejects the
// user-defined areas; Windows maps them itself) decode to private use (the code GB18030 gives
// where it gives one), and every character encodes to the bytes it gives. Single bytes are not
// compared: 0xFF alone is no character here, as for glibc, while Windows gives it U+F8F5.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codepage_oracle.h"
#include "text/codepage.h"

namespace qm {
namespace {

constexpr char16_t kPrivateUseFirst = 0xE000;
constexpr char16_t kPrivateUseLast = 0xE864;
// The pairs glibc's "CP936" rejects, which the table gives private-use codes.
constexpr std::size_t kPairsIconvRejects = 2149;

// The one code unit of a converted sequence, or 0 when it is not exactly one unit.
char16_t OneUnit(const std::optional<std::u16string>& units) {
    return units && units->size() == 1 ? (*units)[0] : 0;
}

bool IsPrivateUse(char16_t unit) { return unit >= kPrivateUseFirst && unit <= kPrivateUseLast; }

TEST(CodePageTable, DecodesEveryPairLikeTheSystem) {
    if (!test::OracleDecodeCp936("a")) GTEST_SKIP() << "the system has no code page 936 here";
    std::set<char16_t> privateUse;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string decoded = ToUtf16(pair);
            ASSERT_EQ(decoded.size(), 1u);
            if (const char16_t expected = OneUnit(test::OracleDecodeCp936(pair)); expected != 0) {
                EXPECT_EQ(decoded[0], expected);
                continue;
            }
            EXPECT_TRUE(IsPrivateUse(decoded[0])) << std::hex << int(decoded[0]);
            EXPECT_TRUE(privateUse.insert(decoded[0]).second) << "private-use code given twice";
            const char16_t alternative = OneUnit(test::OracleDecodeGb18030(pair));
            if (IsPrivateUse(alternative)) {
                EXPECT_EQ(decoded[0], alternative);
            }
        }
    }
    EXPECT_EQ(privateUse.size(), test::OracleMapsUserDefinedPairs() ? 0u : kPairsIconvRejects);
}

// Every character that the system encodes to bytes which decode back to it encodes to the same
// bytes here; any other (one-way best fits included) becomes "?", private use aside.
TEST(CodePageTable, EncodesEveryCharacterLikeTheSystem) {
    if (!test::OracleEncodeCp936(u"a")) GTEST_SKIP() << "the system has no code page 936 here";
    int encoded = 0;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        SCOPED_TRACE(testing::Message() << std::hex << unit);
        const std::u16string character(1, static_cast<char16_t>(unit));
        const std::optional<std::string> expected = test::OracleEncodeCp936(character);
        const Text ours = FromUtf16(character);
        if (expected && test::OracleDecodeCp936(*expected) == character) {
            EXPECT_EQ(ours, *expected);
            ++encoded;
        } else if (!IsPrivateUse(static_cast<char16_t>(unit))) {
            EXPECT_EQ(ours, "?");
        }
    }
    EXPECT_GT(encoded, 21000);
}

}  // namespace
}  // namespace qm
