#include "harvest/page_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "text/codepage.h"

namespace qm {
namespace {

using namespace std::string_literals;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// "我的邮箱是" in code page 936, and the same words in UTF-8.
constexpr std::string_view kGbkWords = "\xCE\xD2\xB5\xC4\xD3\xCA\xCF\xE4\xCA\xC7";
constexpr std::string_view kUtf8Words = "我的邮箱是";

// The units of UTF-8 text in another encoding's bytes, most significant byte first or last.
std::string Wide(std::u16string_view units, bool bigEndian) {
    std::string out;
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}
std::string Utf16(std::string_view utf8, bool bigEndian) {
    return Wide(Utf8ToUtf16(utf8), bigEndian);
}
// Code points below U+10000 only, which is all these tests need besides the one written out.
std::string Utf32(std::string_view utf8, bool bigEndian) {
    std::string out;
    for (char16_t u : Utf8ToUtf16(utf8)) {
        const std::string two = Wide(std::u16string(1, u), bigEndian);
        out += bigEndian ? "\0\0"s + two : two + "\0\0"s;
    }
    return out;
}

// Compares long unit strings without printing megabytes: the first place where they differ.
testing::AssertionResult SameUnits(const std::u16string& actual, const std::u16string& expected) {
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "first difference at unit " << (a - actual.begin()) << " of " << actual.size()
           << " (expected " << expected.size() << ")";
}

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

// A byte-order mark decides first, then the declared charset, then the bytes; U+0000 becomes a
// space only after decoding.
TEST(DecodePageUnits, ByteOrderMarkThenDeclarationThenBytes) {
    const std::string page = "我的邮箱 a@b.cn 完";
    const std::string gbkHeader = "Content-Type: text/html; charset=gbk\r\n";
    struct Case {
        const char* what;
        std::string headers, body;
        std::u16string expected;
    };
    const std::u16string units = Utf8ToUtf16(page);
    const Case cases[] = {
        {"UTF-8 mark over a declared gbk", gbkHeader, "\xEF\xBB\xBF" + page, units},
        {"UTF-16LE mark", gbkHeader, "\xFF\xFE" + Utf16(page, false), units},
        {"UTF-16BE mark", "", "\xFE\xFF" + Utf16(page, true), units},
        {"UTF-32LE mark", gbkHeader, "\xFF\xFE\0\0"s + Utf32(page, false), units},
        {"UTF-32BE mark", "", "\0\0\xFE\xFF"s + Utf32(page, true), units},
        {"UTF-16LE declared by the response", "Content-Type: text/html; charset=UTF-16LE\r\n",
         Utf16(page, false), units},
        {"UTF-16BE declared, zero unit inside", "Content-Type: text/html; charset=utf-16be\r\n",
         Utf16("a@b.cn\0x@y.cn"s, true), u"a@b.cn x@y.cn"},
        {"UTF-16 in a meta tag is not believed", "", "<meta charset=utf-16>a@b.cn",
         u"<meta charset=utf-16>a@b.cn"},
        {"zero bytes in UTF-8", "", "a@b.cn\0x@y.cn"s, u"a@b.cn x@y.cn"},
        {"UTF-7 zero character", "Content-Type: text/html; charset=utf-7\r\n", "a@b.cn+AAA-x@y.cn",
         u"a@b.cn x@y.cn"},
        {"declared gbk reads UTF-8 bytes as code page 936", gbkHeader, std::string(kUtf8Words),
         ToUtf16(kUtf8Words)},
        {"Big5 through iconv", "Content-Type: text/html; charset=big5\r\n", "\xA7\x41\xA6\x6E",
         u"你好"},
        // A label outside our own tables goes to iconv; where iconv cannot open it, the page is
        // judged by its bytes as an unlabelled one is, never turned into U+FFFD.
        {"unknown label: valid UTF-8", "Content-Type: text/html; charset=no-such-set\r\n",
         std::string(kUtf8Words), Utf8ToUtf16(kUtf8Words)},
        {"unknown label: code page 936 bytes", "Content-Type: text/html; charset=no-such-set\r\n",
         std::string(kGbkWords) + "12345", Utf8ToUtf16(std::string(kUtf8Words) + "12345")},
        {"unknown label in a meta tag: code page 936 bytes", "",
         "<meta charset=x-unheard-of>" + std::string(kGbkWords),
         Utf8ToUtf16("<meta charset=x-unheard-of>" + std::string(kUtf8Words))},
        {"no label, not UTF-8: code page 936", "", std::string(kGbkWords) + "12345",
         Utf8ToUtf16(std::string(kUtf8Words) + "12345")},
        {"odd byte at the end of UTF-16", "",
         "\xFF\xFE"
         "a\0b"s,
         u"a\uFFFD"},
        {"UTF-32: beyond U+10FFFF, a surrogate, U+1F600", "",
         "\xFF\xFE\0\0"s
         "\0\0\x11\0"s
         "\0\xD8\0\0"s
         "\x00\xF6\x01\x00"s
         "z\0\0"s,
         u"\uFFFD\uFFFD\U0001F600\uFFFD"},
        {"an invalid byte in a declared charset", "Content-Type: text/html; charset=big5\r\n",
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        // 癮 is B0 61 in code page 936: read as UTF-8, its second byte would become a letter.
        {"declared UTF-8, code page 936 bytes", "Content-Type: text/html; charset=UTF-8\r\n",
         "\xB0\x61"
         "abc@d.com",
         u"癮abc@d.com"},
        {"UTF-8 in a meta tag, code page 936 bytes", "",
         "<meta charset=\"utf-8\">\xB0\x61"
         "abc@d.com",
         u"<meta charset=\"utf-8\">癮abc@d.com"},
        {"declared utf8, a byte no UTF-8 holds", "Content-Type: text/html; charset=utf8\r\n",
         "a\xFF"
         "b",
         u"a?b"},
        {"declared UTF-8, valid", "Content-Type: text/html; charset=utf-8\r\n",
         std::string(kUtf8Words), Utf8ToUtf16(kUtf8Words)},
        // A body cut inside its last character is still UTF-8: 是 is E6 98 AF, and read as code
        // page 936 its last byte would take the letter behind it.
        {"declared UTF-8, last character cut short", "Content-Type: text/html; charset=utf-8\r\n",
         "是abc@d.com 是"s.substr(0, 15), u"是abc@d.com \uFFFD"},
        {"no label, last character cut short", "", "是abc@d.com 是"s.substr(0, 14),
         u"是abc@d.com \uFFFD"},
        {"no label, a lone continuation byte at the end", "", "是abc@d.com \x98",
         ToUtf16("是abc@d.com \x98")},
        // A UTF-8 page is read as UTF-8 when most of its non-ASCII sequences are valid: one
        // stray byte, or a character cut inside the page, becomes one U+FFFD, and the address
        // behind an odd run of Chinese characters keeps its first letter.
        {"declared UTF-8, one stray byte", "Content-Type: text/html; charset=utf-8\r\n",
         "是\xFF是是abc@d.com", u"是\uFFFD是是abc@d.com"},
        {"no label, one stray byte", "", "我的\x80邮箱是abc@d.com", u"我的\uFFFD邮箱是abc@d.com"},
        {"declared UTF-8, a character cut inside the page",
         "Content-Type: text/html; charset=utf-8\r\n",
         "是是"s + "是"s.substr(0, 2) + "是是是abc@d.com", u"是是\uFFFD是是是abc@d.com"},
        // Code page 936 text is invalid UTF-8 almost everywhere, though a few of its pairs
        // (D2 B5, C7 B0 here) happen to be valid.
        {"declared UTF-8, a code page 936 sentence", "Content-Type: text/html; charset=utf-8\r\n",
         std::string(kGbkWords) + "\xB0\x61" + "abc@d.com",
         Utf8ToUtf16(std::string(kUtf8Words) + "癮abc@d.com")},
        {"empty", "", "", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodePageUnits(B(c.body), c.headers), c.expected) << c.what;
    }
}

// Random pages labelled UTF-8: code page 936 sentences of 20 to 200 characters (GB2312's
// first level) are read as code page 936, and UTF-8 sentences of the same characters with one
// stray byte somewhere are read as UTF-8; either way every address keeps its letters.
TEST(DecodePageUnits, MislabelledAndStrayBytePagesOnRandomText) {
    std::mt19937 random(7);
    const std::string label = "Content-Type: text/html; charset=utf-8\r\n";
    for (int round = 0; round < 500; ++round) {
        std::string gbk;
        for (unsigned n = 20 + random() % 181; n > 0; --n) {
            gbk += static_cast<char>(0xB0 + random() % 0x28);
            gbk += static_cast<char>(0xA1 + random() % 0x5E);
            if (random() % 16 == 0) gbk += " abc@d.com ";
        }
        const std::u16string units = ToUtf16(gbk);
        ASSERT_EQ(DecodePageUnits(B(gbk), label), units) << round;

        std::string utf8;  // the same characters, all of them ASCII or three UTF-8 bytes
        for (char16_t unit : units) {
            const char32_t c = unit;
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else {
                utf8 += static_cast<char>(0xE0 | c >> 12);
                utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        std::u16string strayed = Utf8ToUtf16(utf8);
        const std::size_t at = random() % (strayed.size() + 1);
        std::size_t byteAt = 0;
        for (std::size_t i = 0; i < at; ++i) byteAt += strayed[i] < 0x80 ? 1 : 3;
        strayed.insert(at, 1, u'\uFFFD');
        ASSERT_EQ(DecodePageUnits(B(utf8.insert(byteAt, "\xFF")), label), strayed) << round;
    }
}

// Pages of several megabytes are decoded piece by piece; a character that straddles a piece's
// end, a stretch without a place to stop, and a stateful encoding come out the same as whole.
TEST(DecodePageUnits, LargePagesDecodeAsAWhole) {
    std::string utf8;
    while (utf8.size() < (3u << 20)) utf8 += "楼主好人，求资源发我邮箱 abc@163.com 谢谢。\n";
    const std::u16string expected = Utf8ToUtf16(utf8);
    std::string noStop;  // 3 MiB without an ASCII byte
    while (noStop.size() < (3u << 20)) noStop += "邮箱";
    std::string jis;  // ISO-2022-JP: shift sequences carry state across pieces
    std::u16string japanese;
    while (jis.size() < (3u << 20)) {
        jis += "\x1B$B$3$s$K$A$O\x1B(B abc@163.com\n";
        japanese += u"こんにちは abc@163.com\n";
    }

    EXPECT_TRUE(SameUnits(DecodePageUnits(B(utf8), ""), expected));
    // One byte more in front puts a double-byte character across the first piece's end.
    EXPECT_TRUE(SameUnits(
        DecodePageUnits(B(" " + FromUtf16(expected)), "Content-Type: text/html; charset=gbk"),
        u" " + expected));
    EXPECT_TRUE(SameUnits(DecodePageUnits(B("\xFF\xFE" + Utf16(utf8, false)), ""), expected));
    EXPECT_TRUE(SameUnits(DecodePageUnits(B("\0\0\xFE\xFF"s + Utf32(utf8, true)), ""), expected));
    EXPECT_TRUE(SameUnits(DecodePageUnits(B(noStop), ""), Utf8ToUtf16(noStop)));
    EXPECT_TRUE(SameUnits(DecodePageUnits(B("x" + FromUtf16(Utf8ToUtf16(noStop))), ""),
                          u"x" + Utf8ToUtf16(noStop)));
    EXPECT_TRUE(SameUnits(DecodePageUnits(B(jis), "Content-Type: text/html; charset=iso-2022-jp"),
                          japanese));
    // Labelled UTF-8, and valid UTF-8 for its first pieces: the code page 936 bytes at its end
    // decide how the whole page is read.
    const std::string mislabelled = std::string(3u << 20, 'x') + "\xB0\x61" + "abc@d.com";
    EXPECT_TRUE(SameUnits(DecodePageUnits(B(mislabelled), "Content-Type: text/html; charset=utf-8"),
                          ToUtf16(mislabelled)));
}

// The charset a header block declares, case by case: the last Content-Type line decides (one
// without a charset declares none), a charset on another line or in another header is not the
// type's, the label is lowered and ends at a quote, ';', space, tab, '/', '>' or the line's end.
TEST(DeclaredCharset, HeaderBlockCases) {
    struct Case {
        std::string headers, expected;
    };
    const Case cases[] = {
        {"Content-Type: text/html; charset=GBK\r\n", "gbk"},
        {"CONTENT-TYPE: text/html; CHARSET=\"UTF-8\"\r\n", "utf-8"},
        {"content-type: text/html; charset='Big5'\r\n", "big5"},
        {"Content-Type: text/html; charset= gbk\r\n", "gbk"},
        {"Content-Type: text/html; charset=gbk;x=y\r\n", "gbk"},
        {"Content-Type: text/html; charset=gbk/x\r\n", "gbk"},
        {"Content-Type: text/html; charset=gbk\tx\r\n", "gbk"},
        {"Content-Type: text/html; charset=gbk>\r\n", "gbk"},
        {"Content-Type: text/html; charset=gbk\nX-Other: y\n", "gbk"},
        {"Content-Type: text/html; charset=gbk\r\nContent-Type: text/html; charset=utf-8\r\n",
         "utf-8"},
        {"Content-Type: text/html; charset=gbk\r\nContent-Type: text/html\r\n", ""},
        {"Content-Type: text/html\r\nX-Other: charset=big5\r\n", ""},
        {"X-Other: charset=big5\r\n", ""},
        {"Content-Typ: text/html; charset=gbk\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DeclaredCharset(c.headers, ""), c.expected) << c.headers;
}

}  // namespace
}  // namespace qm
