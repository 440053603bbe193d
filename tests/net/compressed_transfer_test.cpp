// Compressed transfers against servers on 127.0.0.1: every encoding libcurl knows is asked for and
// decoded, any other passed on as sent; a caller's own Accept-Encoding is sent alone and gets the
// bytes as sent; the body limit counts decoded bytes and bytes as sent, and holds the decoders'
// memory; endless bytes behind the streams' end stop the transfer; corrupt compression ends the
// page with what was decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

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
    const char* name;
    std::string encodingLine;   // the Content-Encoding line sent, or none
    std::string (*body)();      // the bytes sent
    std::string (*expected)();  // what the caller gets
    HttpFailure failure;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

std::string Gzipped() { return test::Gzip(Page()); }
// A gzip body whose check value does not match: every byte decodes, the trailer fails.
std::string GzipBadCrc() {
    std::string body = Gzipped();
    body[body.size() - 8] ^= 0x55;
    return body;
}
// The first half of a gzip body sent as a whole body: the stream never ends.
std::string GzipCutShort() {
    const std::string body = Gzipped();
    return body.substr(0, body.size() / 2);
}
// A prefix of the page as the cut gzip body decodes to it: what the caller may keep.
std::string PageDecodedFromCutGzip() { return "prefix"; }

class EncodingTest : public testing::TestWithParam<EncodingCase> {};

// Asked for every encoding, the server sends a page under one of them (or none, or one no
// browser decodes either): the caller gets the page decoded, or as sent, with the header block
// as sent; a corrupt or unfinished stream fails the page with what decoded.
TEST_P(EncodingTest, DecodesWhatItCanAndPassesTheRest) {
    const EncodingCase& c = GetParam();
    const std::string sent = c.body();
    std::vector<std::string> lines;
    if (!c.encodingLine.empty()) lines.push_back(c.encodingLine);
    const std::string response = test::OkResponse(sent, lines);
    RawHttpServer server([&](const std::string&) { return RawAnswer{response}; });
    HttpOutcome outcome;
    Text headers;
    const std::string body =
        AsString(HttpRequest(server.Url("/p"), {.returnedHeaders = &headers}, {}, &outcome));
    EXPECT_EQ(outcome.failure, c.failure) << outcome.error;
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_EQ(outcome.bodyShort, c.failure != HttpFailure::None);
    EXPECT_EQ(headers, response.substr(0, response.find("\r\n\r\n") + 4));
    if (c.expected == PageDecodedFromCutGzip) {
        EXPECT_FALSE(body.empty());
        EXPECT_LT(body.size(), Page().size());
        EXPECT_EQ(body, Page().substr(0, body.size()));
    } else {
        EXPECT_EQ(body, c.expected());
    }

    const std::string request = server.Requests().at(0);
    EXPECT_EQ(HeaderLineCount(request, "Accept-Encoding"), 1);
    const std::string asked = test::RequestHeaderValue(request, "Accept-Encoding");
    for (const char* token : {"gzip", "deflate", "br", "zstd"}) {
        EXPECT_NE(asked.find(token), std::string::npos) << asked;
    }
}

std::string Nothing() { return ""; }
// Bytes under "compress" that no decoder here knows: handed on untouched.
std::string Compressed() { return "\x1f\x9d\x90" + Page(); }

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTest,
    testing::Values(
        EncodingCase{"gzip", "Content-Encoding: gzip", Gzipped, Page, HttpFailure::None},
        EncodingCase{"xgzip", "Content-Encoding: x-gzip", Gzipped, Page, HttpFailure::None},
        EncodingCase{"zlibDeflate", "Content-Encoding: deflate",
                     [] { return test::Deflate(Page()); }, Page, HttpFailure::None},
        EncodingCase{"rawDeflate", "Content-Encoding: Deflate",
                     [] { return test::RawDeflate(Page()); }, Page, HttpFailure::None},
        EncodingCase{"gzipTwice", "Content-Encoding: gzip, GZIP",
                     [] { return test::Gzip(test::Gzip(Page())); }, Page, HttpFailure::None},
        EncodingCase{"br", "Content-Encoding: br", [] { return test::Brotli(Page()); }, Page,
                     HttpFailure::None},
        EncodingCase{"zstd", "Content-Encoding: zstd", [] { return test::Zstd(Page()); }, Page,
                     HttpFailure::None},
        EncodingCase{"identity", "Content-Encoding: identity", Page, Page, HttpFailure::None},
        EncodingCase{"emptyValue", "Content-Encoding:", Page, Page, HttpFailure::None},
        EncodingCase{"none", "", Page, Page, HttpFailure::None},
        EncodingCase{"charsetWrittenThere", "Content-Encoding: utf-8", Page, Page,
                     HttpFailure::None},
        EncodingCase{"compress", "Content-Encoding: compress", Compressed, Compressed,
                     HttpFailure::None},
        EncodingCase{"gzipThenUnknown", "Content-Encoding: gzip\r\nContent-Encoding: utf-8", Page,
                     Page, HttpFailure::None},
        EncodingCase{"gzipWithTrailingBytes", "Content-Encoding: gzip",
                     [] { return Gzipped() + "\r\n<!-- 0.0123 s -->\n"; }, Page, HttpFailure::None},
        EncodingCase{"gzipBadCrc", "Content-Encoding: gzip", GzipBadCrc, Page,
                     HttpFailure::BadEncoding},
        EncodingCase{"gzipCutShort", "Content-Encoding: gzip", GzipCutShort, PageDecodedFromCutGzip,
                     HttpFailure::BadEncoding},
        EncodingCase{"gzipFiveTimes", "Content-Encoding: gzip, gzip, gzip, gzip, gzip",
                     [] {
                         std::string body = Page();
                         for (int layer = 0; layer < 5; ++layer) body = test::Gzip(body);
                         return body;
                     },
                     Nothing, HttpFailure::BadEncoding}),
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

// One chunk of a chunked body.
std::string Chunk(std::string_view data) {
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

struct EndlessCase {
    const char* name;
    std::string head;    // the response up to the end of its last stream
    std::string behind;  // written over and over behind it, until the client goes away
    bool streamEnds;     // else the stream goes on for ever, in blocks that decode to nothing
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessBehindTest : public testing::TestWithParam<EndlessCase> {};

// A compressed page followed by bytes that never stop. Once every stream has ended the transfer
// stops at the first byte behind them: the page is whole. A stream that goes on decoding to
// nothing is stopped by the limit on the bytes as sent: the page is cut there, with all it held.
TEST_P(EndlessBehindTest, StopsAtTheEndOrTheLimit) {
    const EndlessCase& c = GetParam();
    RawHttpServer server(
        [&](const std::string&) { return RawAnswer{.bytes = c.head, .thenRepeat = c.behind}; });
    HttpOutcome outcome;
    const std::string body = AsString(HttpRequest(
        server.Url("/p"), {}, {.totalTimeoutMs = 30'000, .bodyLimitBytes = 1 << 20}, &outcome));
    EXPECT_EQ(body, Page());
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_FALSE(outcome.bodyShort) << outcome.error;
    EXPECT_EQ(outcome.bodyCut, !c.streamEnds);
    EXPECT_EQ(outcome.failure, c.streamEnds ? HttpFailure::None : HttpFailure::TooLarge)
        << outcome.error;
}

std::string Head(const std::string& lines) { return "HTTP/1.1 200 OK\r\n" + lines + "\r\n"; }
const std::string kJunk = "<!-- " + std::string(4000, 'x') + " -->\n";

INSTANTIATE_TEST_SUITE_P(
    Bodies, EndlessBehindTest,
    testing::Values(
        EndlessCase{"gzipThenBytes", Head("Content-Encoding: gzip\r\n") + test::Gzip(Page()), kJunk,
                    true},
        EndlessCase{"gzipTwiceThenBytes",
                    Head("Content-Encoding: gzip, gzip\r\n") + test::Gzip(test::Gzip(Page())),
                    kJunk, true},
        EndlessCase{"brThenBytes", Head("Content-Encoding: br\r\n") + test::Brotli(Page()), kJunk,
                    true},
        EndlessCase{"zstdThenBytes", Head("Content-Encoding: zstd\r\n") + test::Zstd(Page()), kJunk,
                    true},
        EndlessCase{"chunkedGzipThenChunks",
                    Head("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") +
                        Chunk(test::Gzip(Page())),
                    Chunk(kJunk), true},
        EndlessCase{"gzipNeverEnding",
                    Head("Content-Encoding: gzip\r\n") + test::GzipUnended(Page()),
                    test::EmptyDeflateBlocks(1000), false}),
    [](const auto& info) { return info.param.name; });

// A 3 MB page under a 4 MiB body limit, whose decoders may take 2 MiB: under gzip (a 32 KiB
// window) it arrives whole; sent with the widest windows br and zstd allow (3 MB each, the page's
// size), its decoders would need more, and the page is cut there, as one longer than the limit,
// with what decoded before.
TEST(CompressedTransferTest, DecodersNeedingMoreMemoryThanTheLimitCutThePage) {
    std::string page;
    while (page.size() < 3'000'000) page += Page();
    struct Case {
        const char* encoding;
        std::string body;
        bool overLimit;
    };
    const Case cases[] = {{"gzip", test::Gzip(page), false},
                          {"br", test::BrotliWide(page), true},
                          {"zstd", test::ZstdWide(page), true}};
    for (const Case& c : cases) {
        RawHttpServer server([&](const std::string&) {
            return RawAnswer{
                test::OkResponse(c.body, {std::string("Content-Encoding: ") + c.encoding})};
        });
        HttpOutcome outcome;
        const std::string body = AsString(
            HttpRequest(server.Url("/p"), {}, {.bodyLimitBytes = std::size_t{4} << 20}, &outcome));
        EXPECT_EQ(outcome.bodyCut, c.overLimit) << c.encoding;
        EXPECT_FALSE(outcome.bodyShort) << c.encoding;
        EXPECT_EQ(outcome.failure, c.overLimit ? HttpFailure::TooLarge : HttpFailure::None)
            << c.encoding << ": " << outcome.error;
        if (c.overLimit) {
            EXPECT_NE(outcome.error.find("decoders"), std::string::npos) << outcome.error;
            EXPECT_LT(body.size(), page.size()) << c.encoding;
        }
        EXPECT_EQ(body, page.substr(0, body.size())) << c.encoding;
    }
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
