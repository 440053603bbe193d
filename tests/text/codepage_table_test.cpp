// The compiled-in code page 936 table against glibc's iconv, where iconv has "CP936": every pair
// iconv knows decodes as iconv says, the pairs it rejects decode to private use (the code
// GB18030 gives where it gives one), and every character encodes to the bytes iconv gives.
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

#include "text/codepage.h"

namespace qm {
namespace {

constexpr char16_t kPrivateUseFirst = 0xE000;
constexpr char16_t kPrivateUseLast = 0xE864;

// One iconv descriptor; `open` is false where this iconv lacks the conversion.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (open()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The converted bytes, or nothing when iconv rejects the input.
    std::string Convert(std::string in) {
        char out[16];
        char* inPtr = in.data();
        char* outPtr = out;
        std::size_t inLeft = in.size();
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            return {};
        }
        return std::string(out, sizeof out - outLeft);
    }

  private:
    iconv_t cd_;
};

// A UTF-16LE pair of bytes as one code unit, or 0 when `bytes` is not exactly one unit.
char16_t OneUnit(const std::string& bytes) {
    if (bytes.size() != 2) return 0;
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[0]) |
                                 static_cast<unsigned char>(bytes[1]) << 8);
}

bool IsPrivateUse(char16_t unit) { return unit >= kPrivateUseFirst && unit <= kPrivateUseLast; }

TEST(CodePageTable, DecodesEveryPairLikeIconv) {
    Converter cp936("UTF-16LE", "CP936");
    Converter gb18030("UTF-16LE", "GB18030");
    if (!cp936.open() || !gb18030.open()) GTEST_SKIP() << "iconv has no CP936 or GB18030 here";
    std::set<char16_t> privateUse;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string decoded = ToUtf16(pair);
            ASSERT_EQ(decoded.size(), 1u);
            if (const char16_t expected = OneUnit(cp936.Convert(pair)); expected != 0) {
                EXPECT_EQ(decoded[0], expected);
                continue;
            }
            EXPECT_TRUE(IsPrivateUse(decoded[0])) << std::hex << int(decoded[0]);
            EXPECT_TRUE(privateUse.insert(decoded[0]).second) << "private-use code given twice";
            const char16_t alternative = OneUnit(gb18030.Convert(pair));
            if (IsPrivateUse(alternative)) {
                EXPECT_EQ(decoded[0], alternative);
            }
        }
    }
    EXPECT_EQ(privateUse.size(), 2149u);
}

// Every character that iconv encodes to bytes which decode back to it encodes to the same bytes
// here; any other (iconv's one-way best fits included) becomes "?", private use aside.
TEST(CodePageTable, EncodesEveryCharacterLikeIconv) {
    Converter encode("CP936", "UTF-16LE");
    Converter decode("UTF-16LE", "CP936");
    if (!encode.open() || !decode.open()) GTEST_SKIP() << "iconv has no CP936 here";
    int encoded = 0;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        SCOPED_TRACE(testing::Message() << std::hex << unit);
        const std::string utf16 = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        const std::string expected = encode.Convert(utf16);
        const Text ours = FromUtf16(std::u16string(1, static_cast<char16_t>(unit)));
        if (!expected.empty() && decode.Convert(expected) == utf16) {
            EXPECT_EQ(ours, expected);
            ++encoded;
        } else if (!IsPrivateUse(static_cast<char16_t>(unit))) {
            EXPECT_EQ(ours, "?");
        }
    }
    EXPECT_GT(encoded, 21000);
}

}  // namespace
}  // namespace qm
