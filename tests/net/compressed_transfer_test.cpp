// Compressed transfers against servers on 127.0.0.1: every encoding libcurl decodes is asked for
// and decoded; a caller's own Accept-Encoding is sent alone and gets the bytes as sent; the body
// limit counts decoded bytes; corrupt compression ends the page with what was decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "net/http_settings.h"
#include "support/compression.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Forum-like markup that compresses well but not trivially.
std::string Page() {
    std::string page = "<html><body>";
    for (int post = 0; post < 400; ++post) {
        page += "<div class=\"post\" id=\"p" + std::to_string(post) + "\">楼主 回复 user" +
                std::to_string(post * 7919 % 1000) + "@example.com</div>\n";
    }
    return page + "</body></html>";
}

std::string Lower(std::string t) {
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
}

// How often a header line with this name (any letter case) opens a line of the request.
int HeaderLineCount(const std::string& request, const std::string& name) {
    const std::string lower = Lower(request), needle = "\r\n" + Lower(name) + ":";
    int count = 0;
    for (auto at = lower.find(needle); at != lower.npos; at = lower.find(needle, at + 1)) ++count;
    return count;
}

struct EncodingCase {
    const char* name;  // the Content-Encoding token
    std::string (*encode)(std::string_view);
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class EncodingTest : public testing::TestWithParam<EncodingCase> {};

// Asked for every encoding, the server picks one, and the caller gets the page decoded.
TEST_P(EncodingTest, AsksForEveryEncodingAndDecodes) {
    const std::string page = Page(), encoded = GetParam().encode(page);
    ASSERT_LT(encoded.size() * 3, page.size());
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{
            test::OkResponse(encoded, {"Content-Encoding: " + std::string(GetParam().name)})};
    });
    HttpOutcome outcome;
    EXPECT_EQ(AsString(HttpRequest(server.Url("/p"), {}, {}, &outcome)), page);
    EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
    EXPECT_FALSE(outcome.bodyShort);

    const std::string request = server.Requests().at(0);
    EXPECT_EQ(HeaderLineCount(request, "Accept-Encoding"), 1);
    const std::string asked = test::RequestHeaderValue(request, "Accept-Encoding");
    for (const char* token : {"gzip", "deflate", "br", "zstd"}) {
        EXPECT_NE(asked.find(token), std::string::npos) << asked;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodingTest,
                         testing::Values(EncodingCase{"gzip", test::Gzip},
                                         EncodingCase{"deflate", test::Deflate},
                                         EncodingCase{"br", test::Brotli},
                                         EncodingCase{"zstd", test::Zstd}),
                         [](const auto& info) { return info.param.name; });

// The caller's own line, in any letter case, is the only one sent, and the body comes back as
// the server sent it.
TEST(CompressedTransferTest, CallersOwnAcceptEncodingGetsTheBytesAsSent) {
    const std::string gzipped = test::Gzip(Page());
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{.bytes = test::OkResponse(gzipped, {"Content-Encoding: gzip"}),
                         .keepOpen = true};
    });
    for (const char* line : {"Accept-Encoding: gzip", "accept-encoding: gzip"}) {
        Text headers = line;
        HttpOutcome outcome;
        EXPECT_EQ(AsString(HttpRequest(server.Url("/p"), {.extraHeaders = &headers}, {}, &outcome)),
                  gzipped)
            << line;
        EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
        const std::string request = server.Requests().back();
        EXPECT_EQ(HeaderLineCount(request, "Accept-Encoding"), 1) << request;
        EXPECT_NE(request.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << request;
    }
}

// 64 KB on the wire that expands to 64 MiB: the limit counts decoded bytes and the transfer stops
// there.
TEST(CompressedTransferTest, GzipBombStopsAtTheLimit) {
    constexpr std::size_t kLimit = std::size_t{4} << 20;
    const std::string bomb = test::GzipOfZeros(std::size_t{64} << 20);
    ASSERT_LT(bomb.size(), std::size_t{100} << 10);
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{test::OkResponse(bomb, {"Content-Encoding: gzip"})};
    });
    HttpOutcome outcome;
    const Bytes body = HttpRequest(server.Url("/bomb"), {}, {.bodyLimitBytes = kLimit}, &outcome);
    EXPECT_EQ(body.size(), kLimit);
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_TRUE(outcome.bodyCut);
    EXPECT_FALSE(outcome.bodyShort);
}

// An invalid block in the middle of the compressed bytes: the page ends there, short, with the
// bytes decoded before it.
TEST(CompressedTransferTest, CorruptCompressionKeepsWhatWasDecoded) {
    const std::string page = Page();
    const std::size_t whole = page.size() / 2;
    const std::string corrupt = test::GzipWithBrokenBlock(page, whole);
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{test::OkResponse(corrupt, {"Content-Encoding: gzip"})};
    });
    HttpOutcome outcome;
    const std::string body = AsString(HttpRequest(server.Url("/p"), {}, {}, &outcome));
    EXPECT_EQ(outcome.failure, HttpFailure::BadEncoding) << outcome.error;
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_TRUE(outcome.bodyShort);
    EXPECT_EQ(body, page.substr(0, whole));
}

}  // namespace
}  // namespace qm
