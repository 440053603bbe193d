#include "harvest/page_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// "我的邮箱是" in code page 936, and the same words in UTF-8.
constexpr std::string_view kGbkWords = "\xCE\xD2\xB5\xC4\xD3\xCA\xCF\xE4\xCA\xC7";
constexpr std::string_view kUtf8Words = "我的邮箱是";

TEST(DeclaredCharset, HeaderWinsOverMetaAndLabelsAreLowered) {
    struct Case {
        std::string headers, body, expected;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\n\r\n",
         "<meta charset=\"utf-8\">", "gbk"},
        {"HTTP/1.1 200 OK\r\ncontent-type: text/html;charset=\"UTF-8\"\r\n\r\n", "", "utf-8"},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", "<html><head><META CHARSET=gb2312>",
         "gb2312"},
        {"", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />", "utf-8"},
        {"", "<meta name=\"viewport\" content=\"width=device-width\"><p>charset=big5</p>", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeclaredCharset(c.headers, c.body), c.expected) << c.headers << c.body;
    }
}

TEST(DecodePage, Utf8AndGbkPagesWithTheSameContentGiveTheSameText) {
    const std::string tail = "abc@163.com";
    const Text fromGbk = DecodePage(B(std::string(kGbkWords) + tail), "");
    const Text fromUtf8 = DecodePage(B(std::string(kUtf8Words) + tail), "");
    EXPECT_EQ(fromGbk, std::string(kGbkWords) + tail);
    EXPECT_EQ(fromUtf8, fromGbk);
}

TEST(DecodePage, DeclaredCharsetDecidesOverTheBytes) {
    // Valid UTF-8 bytes, but the response says GBK: they are taken as code page 936 as they are.
    const std::string utf8 = std::string(kUtf8Words);
    EXPECT_EQ(DecodePage(B(utf8), "Content-Type: text/html; charset=gbk\r\n"), utf8);
    // A Big5 page ("你好") converted through its declared charset.
    EXPECT_EQ(DecodePage(B("\xA7\x41\xA6\x6E"), "Content-Type: text/html; charset=big5\r\n"),
              "\xC4\xE3\xBA\xC3");
    // A charset nobody knows falls back to judging the bytes.
    EXPECT_EQ(DecodePage(B(utf8 + "x"), "Content-Type: text/html; charset=no-such-set\r\n"),
              std::string(kGbkWords) + "x");
}

TEST(DecodePage, ZeroBytesBecomeSpacesSoTheRestIsStillSearched) {
    EXPECT_EQ(DecodePage(B(std::string("a@b.cn\0x@y.cn", 13)), ""), "a@b.cn x@y.cn");
}

TEST(DecodePage, InvalidUtf8WithoutDeclarationIsCodePage936) {
    const std::string gbk = std::string(kGbkWords) + "12345";
    EXPECT_EQ(DecodePage(B(gbk), ""), gbk);
    EXPECT_EQ(DecodePage({}, ""), "");
}

}  // namespace
}  // namespace qm
