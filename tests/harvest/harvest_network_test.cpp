// The e-mail job against servers that behave and misbehave the way real ones do: compressed
// pages, closing connections, stray bytes behind a page, pages cut short, endless bodies (also
// behind a compressed page), trickling bytes. The limits are made small and short through the
// context's request settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "harvest/fetch_ahead.h"
#include "harvest/harvest_jobs.h"
#include "list_helpers.h"
#include "support/compression.h"
#include "support/fake_window.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

Text Status(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

// "?pn=N" -> "N"
std::string PageNumber(const std::string& request) {
    const std::string target = test::RequestTarget(request);
    return target.substr(target.find("?pn=") + 4);
}

std::string AddressOfPage(const std::string& request) {
    return "user" + PageNumber(request) + "@example.com";
}

class HarvestOverNetwork : public testing::Test {
  protected:
    void RunEmailJob(const std::string& address, int pages) {
        window_.SetEditBox(EditBox::Address, address);
        window_.SetEditBox(EditBox::PageCount, std::to_string(pages));
        HarvestEmails(context_);
    }

    FakeWindow window_;
    ResultList results_;
    HarvestContext context_{window_, results_, "."};
    PageRequestSettings& settings_ = context_.pageRequests;
};

struct ClosingCase {
    const char* name;
    std::vector<std::string> lines;  // header lines besides Content-Length
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ClosingServerJob : public HarvestOverNetwork,
                         public testing::WithParamInterface<ClosingCase> {};

// Each page is requested once and found whole, whether the server says it closes or silently
// drops the kept connection behind each response.
TEST_P(ClosingServerJob, EveryPageArrivesOnceAndWhole) {
    const std::vector<std::string> lines = GetParam().lines;
    RawHttpServer server([&lines](const std::string& request) {
        const std::string page = "<p>" + AddressOfPage(request) + "</p>" + std::string(5000, ' ');
        return RawAnswer{test::OkResponse(page, lines)};
    });
    RunEmailJob(server.Url("/t"), 3);

    std::vector<std::string> targets;
    for (const std::string& request : server.Requests())
        targets.push_back(test::RequestTarget(request));
    std::sort(targets.begin(), targets.end());  // the pages are on their way side by side
    EXPECT_EQ(targets, (std::vector<std::string>{"/t?pn=1", "/t?pn=2", "/t?pn=3"}));
    EXPECT_EQ(AllRows(results_),
              (std::vector<Text>{"user1@example.com", "user2@example.com", "user3@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：3"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ClosingServerJob,
                         testing::Values(ClosingCase{"SaysClose", {"Connection: close"}},
                                         ClosingCase{"DropsKeptConnection", {}}),
                         [](const auto& info) { return info.param.name; });

// A page that never ends is cut at the limit and searched up to there; it is a response.
TEST_F(HarvestOverNetwork, EndlessPageGivesTheRowsBeforeTheLimit) {
    settings_.bodyLimitBytes = 256 << 10;
    RawHttpServer server([](const std::string&) {
        return RawAnswer{.bytes =
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                             "<p>first@example.com</p><p>second@example.com</p>",
                         .thenRepeat = "<p>" + std::string(4000, 'w') + "</p>\n"};
    });
    RunEmailJob(server.Url("/t"), 1);
    EXPECT_EQ(AllRows(results_), (std::vector<Text>{"first@example.com", "second@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：2"));
}

// Two compressed pages, each followed by bytes that never stop: each transfer stops at the first
// byte behind its stream, and both pages count as whole. (Read until the time limit, they would
// count as failed.)
TEST_F(HarvestOverNetwork, EndlessBytesBehindCompressedPagesEndEachPage) {
    settings_.totalTimeoutMs = 30'000;
    RawHttpServer server([](const std::string& request) {
        return RawAnswer{.bytes = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" +
                                  test::Gzip("<p>" + AddressOfPage(request) + "</p>"),
                         .thenRepeat = std::string(4000, '\0')};
    });
    RunEmailJob(server.Url("/t"), 2);
    EXPECT_EQ(AllRows(results_), (std::vector<Text>{"user1@example.com", "user2@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：2"));
}

// Trickling a byte every 100 ms holds no job for ever: page 1 ends at the limit with what its
// body brought and counts as cut short, page 2 got no whole response before it; both count as
// not opened.
TEST_F(HarvestOverNetwork, TricklingServerEndsAtTheOverallLimit) {
    settings_.totalTimeoutMs = 700;
    RawHttpServer server([](const std::string& request) {
        const std::string head = PageNumber(request) == "1"
                                     ? "HTTP/1.1 200 OK\r\n\r\n<p>" + AddressOfPage(request) + " "
                                     : "HTTP/1.1 200 OK\r\nX-Slow: ";
        return RawAnswer{
            .bytes = head, .thenRepeat = "x", .repeatEvery = std::chrono::milliseconds(100)};
    });
    RunEmailJob(server.Url("/t"), 2);
    EXPECT_EQ(AllRows(results_), (std::vector<Text>{"user1@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：1（2页打开失败）"));
}

// Each page in another encoding, the fifth with corrupt compression behind its first address:
// every page gives its rows, and only the corrupt one counts as not opened.
TEST_F(HarvestOverNetwork, CompressedPagesGiveTheirRows) {
    const std::vector<std::pair<std::string, std::string (*)(std::string_view)>> encodings = {
        {"gzip", test::Gzip},
        {"deflate", test::Deflate},
        {"br", test::Brotli},
        {"zstd", test::Zstd}};
    RawHttpServer server([&](const std::string& request) {
        const std::string page = "<p>回复 " + AddressOfPage(request) + "</p>" +
                                 std::string(20000, ' ') + "<p>late" + AddressOfPage(request);
        const std::size_t number = std::stoul(PageNumber(request));
        if (number > encodings.size()) {
            return RawAnswer{test::OkResponse(test::GzipWithBrokenBlock(page, 1000),
                                              {"Content-Encoding: gzip"})};
        }
        const auto& [name, encode] = encodings[number - 1];
        return RawAnswer{.bytes = test::OkResponse(encode(page), {"Content-Encoding: " + name}),
                         .keepOpen = true};
    });
    RunEmailJob(server.Url("/t"), 5);
    EXPECT_EQ(
        AllRows(results_),
        (std::vector<Text>{"user1@example.com", "lateuser1@example.com", "user2@example.com",
                           "lateuser2@example.com", "user3@example.com", "lateuser3@example.com",
                           "user4@example.com", "lateuser4@example.com", "user5@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：9（1页打开失败）"));
}

struct StrayCase {
    const char* name;
    std::string stray;
    // Held back until the next request on the connection has been read, then written ahead of
    // its answer. Otherwise written at once behind each page: they then mostly wait on the idle
    // connection, which is left aside, but may still be on their way when the next request goes.
    bool withNextRequest;
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class StrayBytesJob : public HarvestOverNetwork, public testing::WithParamInterface<StrayCase> {};

// Bytes the server sends behind each page on the kept connection, at once or ahead of the answer
// to the next request, cost no page: each page gives its own rows and none counts as failed. A
// page whose request went out on a kept connection met them, so it is sent once more, on a new
// connection; a page sent on a new connection is sent once. When the bytes wait for the next
// request, every page a fetcher takes after its first goes out on a kept connection: with at
// most kFetchers fetchers, at least kPages - kFetchers pages take that path in every run.
TEST_P(StrayBytesJob, EveryPageGivesItsOwnRows) {
    constexpr int kPages = 10;
    const StrayCase& c = GetParam();
    RawHttpServer server([&c](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse("<p>" + AddressOfPage(request) + "</p>"),
                         .keepOpen = true,
                         .late = c.stray,
                         .lateWithNextRequest = c.withNextRequest};
    });
    RunEmailJob(server.Url("/t"), kPages);
    std::vector<Text> expected;
    for (int page = 1; page <= kPages; ++page)
        expected.push_back("user" + std::to_string(page) + "@example.com");
    EXPECT_EQ(AllRows(results_), expected);
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：10"));

    // How many times each page went out on a new connection and on a kept one (one that had
    // carried a request before). Counted, not ordered: stray bytes written at once can fail a
    // request on a kept connection before the server has read it there, so the page's second
    // request, on a new connection, may be read first.
    std::map<int, int> onNew, onKept;
    std::map<int, int> requestsOnConnection;  // by client port
    for (const test::RawRequest& request : server.RequestsWithPorts()) {
        const bool kept = requestsOnConnection[request.clientPort]++ > 0;
        ++(kept ? onKept : onNew)[std::stoi(PageNumber(request.bytes))];
    }
    int sentOnKept = 0;
    for (int page = 1; page <= kPages; ++page) {
        EXPECT_EQ(onNew[page], 1) << "page " << page;
        EXPECT_LE(onKept[page], 1) << "page " << page;
        sentOnKept += onKept[page];
    }
    if (c.withNextRequest) {
        EXPECT_GE(sentOnKept, kPages - FetchAhead::kFetchers);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, StrayBytesJob,
                         testing::Values(StrayCase{"CrlfAtOnce", "\r\n", false},
                                         StrayCase{"CrlfMeetsNextRequest", "\r\n", true},
                                         StrayCase{"CommentMeetsNextRequest",
                                                   "<!-- served in 0.02 s -->", true}),
                         [](const auto& info) { return info.param.name; });

struct CutCase {
    const char* name;
    std::string head;  // the header block page 2 is sent with
    std::string body;  // the part of page 2's body that arrives
    bool reset;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutShortJob : public HarvestOverNetwork, public testing::WithParamInterface<CutCase> {};

// Page 2 ends before its announced end: its rows so far stay, and it counts as not opened.
TEST_P(CutShortJob, CountsThePageAndKeepsItsRows) {
    const CutCase& c = GetParam();
    RawHttpServer server([&c](const std::string& request) {
        if (PageNumber(request) != "2") {
            return RawAnswer{test::OkResponse("<p>" + AddressOfPage(request) + "</p>")};
        }
        return RawAnswer{.bytes = c.head + c.body, .thenReset = c.reset};
    });
    RunEmailJob(server.Url("/t"), 3);
    EXPECT_EQ(AllRows(results_),
              (std::vector<Text>{"user1@example.com", "user2@example.com", "user3@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：3（1页打开失败）"));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CutShortJob,
    testing::Values(CutCase{"ClosedInsideLength", "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n",
                            "<p>user2@example.com</p>", false},
                    CutCase{"ResetInsideLength", "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n",
                            "<p>user2@example.com</p>", true},
                    CutCase{"ClosedBeforeLastChunk",
                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                            "18\r\n<p>user2@example.com</p>\r\n", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
