// Pages in the charsets a page may declare besides UTF-8 and code page 936, on every system: with
// glibc's iconv on Linux, with Windows' code pages and our own tables and ISO-2022 decoder on
// Windows. The same bytes give the same text, whole or cut into pieces of any size (the stateful
// encodings keep their state across pieces), and invalid bytes become U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "decode_in_pieces.h"
#include "harvest/page_decoders.h"
#include "harvest/page_decoding.h"
#include "text/codepage.h"

namespace qm {
namespace {

struct Sample {
    const char* label;
    std::string_view bytes;
    const char* utf8;
};

// Each made by glibc's iconv from the text, and read back by it to the same text.
constexpr Sample kSamples[] = {
    {"iso-2022-jp", "\x1B$B%a!<%k$O;3ED\x1B(B abc@example.jp \x1B$B!o\x1B(B100",
     "メールは山田 abc@example.jp ￥100"},
    {"iso-2022-jp", "\x1B(J\\~a\x1B(B\\~", "¥‾a\\~"},
    {"iso-2022-kr", "\x1B$)C\x0E\x38^@O\x0F abc@example.kr\x0A\x0E\x34Y@=\x0F \x0E\x41Y\x0F",
     "메일 abc@example.kr\n다음 줄"},
    {"iso-2022-cn", "\x1B$)A\x0ESJOd\x0F abc@example.cn\x0A\x1B$)A\x0E\x35Z6~PP\x0F",
     "邮箱 abc@example.cn\n第二行"},
    {"big5", "\xABH\xBD\x63 abc@example.tw", "信箱 abc@example.tw"},
    {"shift_jis", "\x83\x81\x81[\x83\x8B abc@example.jp", "メール abc@example.jp"},
    {"euc-jp", "\xA5\xE1\xA1\xBC\xA5\xEB abc@example.jp", "メール abc@example.jp"},
    {"euc-kr", "\xB8\xDE\xC0\xCF abc@example.kr", "메일 abc@example.kr"},
    {"gb18030", "\xD3\xCA\xCF\xE4 abc@example.cn", "邮箱 abc@example.cn"},
    {"koi8-r", "\xD0\xCF\xDE\xD4\xC1 abc@example.ru", "почта abc@example.ru"},
    {"windows-1252", "caf\xE9 \x80 abc@example.fr", "café € abc@example.fr"},
    {"iso-8859-7", "\xF4\xE1\xF7\xF5\xE4\xF1\xEF\xEC\xE5\xDF\xEF abc@example.gr",
     "ταχυδρομείο abc@example.gr"},
    {"utf-7", "+kK57sQ a+-b+AEA-example.cn", "邮箱 a+b@example.cn"},
    {"ibm037", "\x94\x81\x89\x93@\x81\x82\x83|\x85\xA7\x81\x94\x97\x93\x85K\x83\x96\x94",
     "mail abc@example.com"},
    {"tis-620", "\xE4\xB7\xC2 abc@example.th", "ไทย abc@example.th"},
    {"ucs-2", std::string_view("m\0a\0i\0l\0\x82\x90", 10), "mail邂"},
    // iconv keeps the last letter back, in case a combining mark follows, until the page ends.
    {"windows-1258", "caf\xE9 abc@example.vn", "café abc@example.vn"},
};

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string Header(const char* label) {
    return std::string("Content-Type: text/html; charset=") + label + "\r\n";
}

TEST(CharsetDecoders, EachDeclaredCharsetGivesTheText) {
    for (const Sample& s : kSamples) {
        EXPECT_EQ(DecodePageUnits(B(s.bytes), Header(s.label)), Utf8ToUtf16(s.utf8)) << s.label;
    }
}

TEST(CharsetDecoders, PiecesOfEverySizeGiveTheWholeText) {
    for (const Sample& s : kSamples) {
        for (std::size_t size = 1; size <= s.bytes.size(); ++size) {
            const auto decoder = OpenCharsetDecoder(s.label);
            ASSERT_NE(decoder, nullptr) << s.label;
            EXPECT_EQ(test::DecodeInPiecesOf(*decoder, s.bytes, size), Utf8ToUtf16(s.utf8))
                << s.label << " in pieces of " << size;
        }
    }
}

// Invalid input, where iconv and our own decoders agree: U+FFFD for each byte that is no
// character, and the text around it as it is.
TEST(CharsetDecoders, InvalidBytesBecomeReplacementCharacters) {
    const Sample cases[] = {
        {"big5",
         "a\xFF"
         "b",
         "a\uFFFDb"},
        {"big5", "a\xAB", "a\uFFFD"},  // a lead byte at the page's end
        {"shift_jis",
         "a\xA0"
         "b",
         "a\uFFFDb"},
        {"euc-kr",
         "\xB8\xDE\xFF"
         "a",
         "메\uFFFDa"},
        {"iso-2022-jp",
         "a\x80"
         "b",
         "a\uFFFDb"},
        {"iso-2022-jp", "\x1B$B%a%", "メ\uFFFD"},  // half a pair at the page's end
    };
    for (const Sample& c : cases) {
        EXPECT_EQ(DecodePageUnits(B(c.bytes), Header(c.label)), Utf8ToUtf16(c.utf8))
            << c.label << " " << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
}  // namespace qm
