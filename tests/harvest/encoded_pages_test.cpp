// The e-mail job over pages in encodings other than UTF-8 and code page 936, served by a local
// server: each gives the rows of the same page in UTF-8; and over pages labelled UTF-8 whose
// bytes are code page 936.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage_oracle.h"
#include "harvest/harvest_jobs.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace qm {
namespace {

using namespace std::string_literals;

// Addresses behind Chinese text, as forum pages hold them; the U+0000 in the middle must not
// end the page.
constexpr std::string_view kPage =
    "<html><body>我的邮箱是abc@163.com，QQ邮箱87654321@qq.com\n"
    "同求 bob+forum@mail-host.example.cn 顶\x01末尾 zhang.san@qq.com</body></html>";
const std::vector<Text> kRows = {"abc@163.com", "87654321@qq.com", "bob+forum@mail-host.example.cn",
                                 "zhang.san@qq.com"};

// The page in another encoding by the system's own converter (glibc's iconv; Windows' code
// pages), with \x01 standing for U+0000.
std::string Encoded(const char* encoding) {
    std::string utf8(kPage);
    utf8[utf8.find('\x01')] = '\0';
    const std::optional<std::string> encoded = test::OracleEncodeUtf8As(encoding, utf8);
    EXPECT_TRUE(encoded.has_value()) << encoding;
    return encoded.value_or("");
}

std::vector<Text> EmailRowsOf(const std::string& body, const std::string& contentType) {
    test::LocalHttpServer server;
    server.Routes().Get("/page", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, contentType);
    });
    server.Start();
    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, "."};
    window.SetEditBox(EditBox::Address, server.Url("/page"));
    window.SetEditBox(EditBox::PageCount, "1");
    HarvestEmails(context);
    std::vector<Text> rows;
    for (int i = 0; i < results.RowCount(); ++i) rows.push_back(results.RowText(i));
    return rows;
}

TEST(EncodedPages, EveryEncodingGivesTheSameRows) {
    struct Case {
        const char* what;
        std::string body, contentType;
    };
    const Case cases[] = {
        {"UTF-16LE with a mark", "\xFF\xFE" + Encoded("UTF-16LE"), "text/html"},
        {"UTF-16BE with a mark", "\xFE\xFF" + Encoded("UTF-16BE"), "text/html; charset=gbk"},
        {"UTF-32LE with a mark", "\xFF\xFE\0\0"s + Encoded("UTF-32LE"), "text/html"},
        {"UTF-32BE with a mark", "\0\0\xFE\xFF"s + Encoded("UTF-32BE"), "text/html"},
        {"UTF-16LE declared", Encoded("UTF-16LE"), "text/html; charset=utf-16le"},
        {"UTF-7 declared", Encoded("UTF-7"), "text/html; charset=utf-7"},
    };
    for (const Case& c : cases) EXPECT_EQ(EmailRowsOf(c.body, c.contentType), kRows) << c.what;
}

// Pages labelled UTF-8 are read as UTF-8 only when their bytes are UTF-8. 癮 is B0 61 in code
// page 936 and 是 is E6 98 AF in UTF-8: read the other way, either gives "aabc@d.com" or
// "bc@d.com".
TEST(EncodedPages, PagesLabelledUtf8AreReadByTheirBytes) {
    struct Case {
        const char* what;
        std::string body, contentType;
    };
    const std::string gbk =
        "<p>\xB0\x61"
        "abc@d.com</p>";
    const std::string utf8 = "<p>是abc@d.com 是";
    const Case cases[] = {
        {"code page 936, labelled in the header", gbk, "text/html; charset=utf-8"},
        {"code page 936, labelled in a meta tag", "<meta charset=\"UTF-8\">" + gbk, "text/html"},
        {"UTF-8, labelled in the header", utf8 + "</p>", "text/html; charset=utf-8"},
        {"UTF-8 cut inside its last character", utf8.substr(0, utf8.size() - 1),
         "text/html; charset=utf-8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmailRowsOf(c.body, c.contentType), std::vector<Text>{"abc@d.com"}) << c.what;
    }
}

}  // namespace
}  // namespace qm
