// Kept connections and bounded bodies, against servers on 127.0.0.1: consecutive requests of one
// thread share a connection (plain and TLS); a server that closes after each response, or drops
// a kept connection while it is idle, costs only a new connection; a body is cut at the limit.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "net/http_settings.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

// A page whose body names its own request target, so a page from the wrong request shows.
std::string PageFor(const std::string& request) {
    return "page of " + test::RequestTarget(request) + std::string(3000, '.');
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::set<int> ClientPorts(const RawHttpServer& server) {
    std::set<int> ports;
    for (const test::RawRequest& request : server.RequestsWithPorts())
        ports.insert(request.clientPort);
    return ports;
}

TEST(KeptConnectionTest, ConsecutiveRequestsShareOneConnection) {
    RawHttpServer server([](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse(PageFor(request)), .keepOpen = true};
    });
    for (int page = 1; page <= 3; ++page) {
        const std::string target = "/p?pn=" + std::to_string(page);
        EXPECT_EQ(AsString(HttpRequest(server.Url(target))), PageFor("GET " + target + " "));
    }
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(ClientPorts(server).size(), 1u);
}

TEST(KeptConnectionTest, TlsConnectionIsKeptToo) {
    test::TempDir dir;
    const test::TlsFiles tls = test::MakeSelfSignedCertificate(dir.Path());
    test::LocalHttpServer server(tls);
    std::mutex mutex;
    std::set<int> ports;
    server.Routes().Get("/p", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        ports.insert(request.remote_port);
        response.set_content("secure page", "text/html");
    });
    server.Start();
    const HttpSettings trusting{.extraCaFile = tls.certFile};
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(AsString(HttpRequest(server.Url("/p"), {}, trusting)), "secure page");
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(ports.size(), 1u);
}

struct ClosingCase {
    const char* name;
    std::string closeLine;                   // a header line announcing the close, or none
    std::chrono::milliseconds pauseBetween;  // the client's pause between two requests
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ClosingServerTest : public testing::TestWithParam<ClosingCase> {};

// Every request arrives once and every page is whole, each on a connection of its own.
TEST_P(ClosingServerTest, CostsOnlyANewConnection) {
    const ClosingCase& c = GetParam();
    RawHttpServer server([&](const std::string& request) {
        std::vector<std::string> lines;
        if (!c.closeLine.empty()) lines.push_back(c.closeLine);
        return RawAnswer{test::OkResponse(PageFor(request), lines)};  // then closes
    });
    for (int page = 1; page <= 3; ++page) {
        const std::string target = "/p?pn=" + std::to_string(page);
        HttpOutcome outcome;
        EXPECT_EQ(AsString(HttpRequest(server.Url(target), {}, {}, &outcome)),
                  PageFor("GET " + target + " "));
        EXPECT_EQ(outcome.curlCode, CURLE_OK) << outcome.error;
        std::this_thread::sleep_for(c.pauseBetween);
    }
    std::vector<std::string> targets;
    for (const std::string& request : server.Requests())
        targets.push_back(test::RequestTarget(request));
    EXPECT_EQ(targets, (std::vector<std::string>{"/p?pn=1", "/p?pn=2", "/p?pn=3"}));
    EXPECT_EQ(server.Connections(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ClosingServerTest,
    testing::Values(ClosingCase{"SaysCloseAfterEachResponse", "Connection: close",
                                std::chrono::milliseconds(0)},
                    // Keep-alive by default, yet the connection is gone when the next request
                    // comes: at once, or after the client was idle a while.
                    ClosingCase{"DropsKeptConnectionAtOnce", "", std::chrono::milliseconds(0)},
                    ClosingCase{"DropsIdleKeptConnection", "", std::chrono::milliseconds(150)}),
    [](const auto& info) { return info.param.name; });

struct LimitCase {
    const char* name;
    std::string head;  // the status line and header block
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class BodyLimitTest : public testing::TestWithParam<LimitCase> {};

// A server that never ends its body: the page is the bytes before the limit, and it is a
// response. An announced length beyond the limit is cut the same way.
TEST_P(BodyLimitTest, CutsTheBodyAtTheLimit) {
    constexpr std::size_t kLimit = 300'000;
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{.bytes = GetParam().head + "first ", .thenRepeat = std::string(4096, 'z')};
    });
    HttpOutcome outcome;
    Text headers;
    const Bytes body = HttpRequest(server.Url("/endless"), {.returnedHeaders = &headers},
                                   {.bodyLimitBytes = kLimit}, &outcome);
    ASSERT_EQ(body.size(), kLimit);
    EXPECT_EQ(AsString(Bytes(body.begin(), body.begin() + 7)), "first z");
    EXPECT_EQ(headers, GetParam().head);
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_TRUE(outcome.bodyCut);
    EXPECT_EQ(outcome.curlCode, CURLE_WRITE_ERROR) << outcome.error;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyLimitTest,
    testing::Values(LimitCase{"NoLength", "HTTP/1.1 200 OK\r\n\r\n"},
                    LimitCase{"LengthBeyondTheLimit",
                              "HTTP/1.1 200 OK\r\nContent-Length: 900000000\r\n\r\n"}),
    [](const auto& info) { return info.param.name; });

// The fixed limit of HttpRequest itself: 64 MiB of an endless body, then the transfer stops.
TEST(BodyLimitTest, FixedLimitStopsAnEndlessBody) {
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{.bytes = "HTTP/1.1 200 OK\r\n\r\n", .thenRepeat = std::string(65536, 'z')};
    });
    EXPECT_EQ(HttpRequest(server.Url("/endless")).size(), std::size_t{64} << 20);
}

}  // namespace
}  // namespace qm
