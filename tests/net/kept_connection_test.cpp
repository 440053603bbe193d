// Kept connections and bounded bodies, against servers on 127.0.0.1: consecutive requests of one
// thread share a connection (plain and TLS); a server that closes after each response, or drops
// a kept connection while it is idle, costs only a new connection; bytes a server sends behind a
// response never cost the next page; differing lengths fail a page; a body cut short is told
// apart from one cut at the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
        EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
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
    EXPECT_EQ(outcome.failure, HttpFailure::TooLarge) << outcome.error;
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

struct StrayCase {
    const char* name;
    std::string stray;                       // sent behind each response, unasked
    bool withNextRequest;                    // held back until the next request has been read
    std::chrono::milliseconds pauseBetween;  // the client's pause between two requests
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class StrayBytesTest : public testing::TestWithParam<StrayCase> {};

int RequestsFor(const RawHttpServer& server, const std::string& requestLineStart) {
    const std::vector<std::string> requests = server.Requests();
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(),
                      [&](const std::string& r) { return r.starts_with(requestLineStart); }));
}

// Whether the stray bytes wait on the idle connection or arrive ahead of the answer to a request
// already sent, every page is its own and whole. In the second case every page after the first
// went out on the spoiled kept connection, so it is sent once more on a new one (which carries no
// stray bytes until its own first answer).
TEST_P(StrayBytesTest, NextPageIsItsOwn) {
    const StrayCase& c = GetParam();
    RawHttpServer server([&](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse(PageFor(request)),
                         .keepOpen = true,
                         .late = c.stray,
                         .lateWithNextRequest = c.withNextRequest};
    });
    for (int page = 1; page <= 4; ++page) {
        const std::string target = "/p?pn=" + std::to_string(page);
        HttpOutcome outcome;
        EXPECT_EQ(AsString(HttpRequest(server.Url(target), {}, {}, &outcome)),
                  PageFor("GET " + target + " "));
        EXPECT_EQ(outcome.failure, HttpFailure::None) << target << ": " << outcome.error;
        if (c.withNextRequest) {
            EXPECT_EQ(RequestsFor(server, "GET " + target + " "), page == 1 ? 1 : 2) << target;
        }
        std::this_thread::sleep_for(c.pauseBetween);
    }
    if (c.withNextRequest) {
        EXPECT_EQ(server.Connections(), 4);
    }
}

using std::chrono::milliseconds;

INSTANTIATE_TEST_SUITE_P(
    Servers, StrayBytesTest,
    testing::Values(
        StrayCase{"CrlfWaitsOnIdleConnection", "\r\n", false, milliseconds(100)},
        StrayCase{"CommentWaitsOnIdleConnection", "<!-- 0.0123 s -->\n", false, milliseconds(100)},
        StrayCase{"CrlfMeetsNextRequest", "\r\n", true, milliseconds(0)},
        StrayCase{"CommentMeetsNextRequest", "<!-- 0.0123 s -->\n", true, milliseconds(0)}),
    [](const auto& info) { return info.param.name; });

// A POST goes out on a connection of its own: stray bytes waiting on the kept connection of the
// GET before it cannot spoil its answer, and it is sent once.
TEST(StrayBytesTest, PostGetsItsOwnAnswer) {
    RawHttpServer server([](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse(PageFor(request)),
                         .keepOpen = true,
                         .late = "\r\n",
                         .lateAfter = milliseconds(60)};
    });
    EXPECT_EQ(AsString(HttpRequest(server.Url("/get"))), PageFor("GET /get "));
    HttpOutcome outcome;
    EXPECT_EQ(
        AsString(HttpRequest(server.Url("/post"), {.method = 1, .postText = "a=1"}, {}, &outcome)),
        PageFor("POST /post "));
    EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
    EXPECT_EQ(RequestsFor(server, "POST /post "), 1);
}

struct SendOnceCase {
    const char* name;
    std::string postTarget;  // where the POST is sent; "/post" is the one left unanswered
    bool redirected;         // the 307's header block arrived before the failure
};

void PrintTo(const SendOnceCase& c, std::ostream* os) { *os << c.name; }

class SendOnceTest : public testing::TestWithParam<SendOnceCase> {};

// A POST is never repeated, by us or by libcurl: when a server reads it after a GET of the same
// client and closes without answering, it was sent once and the caller gets the failure. The
// same holds when a 307 sends it on to the target that does not answer.
TEST_P(SendOnceTest, UnansweredPostIsSentOnce) {
    RawHttpServer server([](const std::string& request) {
        if (request.starts_with("POST /post ")) return RawAnswer{};  // closes, answering nothing
        if (request.starts_with("POST /moved ")) {
            return RawAnswer{.bytes = test::OkResponse("", {"Location: /post"})
                                          .replace(9, 6, "307 Temporary Redirect"),
                             .keepOpen = true};
        }
        return RawAnswer{.bytes = test::OkResponse(PageFor(request)), .keepOpen = true};
    });
    EXPECT_EQ(AsString(HttpRequest(server.Url("/get"))), PageFor("GET /get "));
    HttpOutcome outcome;
    EXPECT_TRUE(HttpRequest(server.Url(GetParam().postTarget), {.method = 1, .postText = "a=1"}, {},
                            &outcome)
                    .empty());
    if (!GetParam().redirected) {
        EXPECT_FALSE(outcome.gotResponse);
    }
    EXPECT_EQ(outcome.failure, HttpFailure::CutShort) << outcome.error;
    EXPECT_EQ(RequestsFor(server, "POST /post "), 1);
}

INSTANTIATE_TEST_SUITE_P(Posts, SendOnceTest,
                         testing::Values(SendOnceCase{"Direct", "/post", false},
                                         SendOnceCase{"Redirected", "/moved", true}),
                         [](const auto& info) { return info.param.name; });

// A GET that went out on a kept connection which broke before a whole header block is sent once
// more, on a new connection.
TEST(SendOnceTest, GetCutOnKeptConnectionIsSentOnceMore) {
    std::atomic<int> secondPages{0};
    RawHttpServer server([&](const std::string& request) {
        if (request.starts_with("GET /p2 ") && secondPages++ == 0) {
            return RawAnswer{"HTTP/1.1 200 OK\r\nContent-"};  // then closes
        }
        return RawAnswer{.bytes = test::OkResponse(PageFor(request)), .keepOpen = true};
    });
    EXPECT_EQ(AsString(HttpRequest(server.Url("/p1"))), PageFor("GET /p1 "));
    HttpOutcome outcome;
    EXPECT_EQ(AsString(HttpRequest(server.Url("/p2"), {}, {}, &outcome)), PageFor("GET /p2 "));
    EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
    EXPECT_EQ(RequestsFor(server, "GET /p2 "), 2);
    EXPECT_EQ(server.Connections(), 2);
}

// A listener that takes connections and closes each after its first bytes: a TLS handshake
// with it fails. Counts the connections.
class HandshakeRefuser {
  public:
    HandshakeRefuser() : listener_(test::detail::ListenOnLoopback(port_)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const test::detail::Socket client = test::detail::Accept(listener_, stop_);
                if (!client) continue;
                ++connections_;
                std::string hello;
                test::detail::ReadSome(client, hello, stop_);
            }
        });
    }
    ~HandshakeRefuser() {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }

  private:
    int port_ = 0;
    test::detail::Socket listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A request that never went out is attempted once. A refused connection or an unknown name make
// no connection that libcurl counts, so they pass for reused ones unless the sent bytes are looked
// at too; no server can count them, so this test takes a failed TLS handshake, which goes the
// same way through that test (no request bytes went out).
TEST(SendOnceTest, FailedHandshakeIsAttemptedOnce) {
    HandshakeRefuser server;
    // A kept connection to another server, as a job's thread has one.
    RawHttpServer other([](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse(PageFor(request)), .keepOpen = true};
    });
    EXPECT_EQ(AsString(HttpRequest(other.Url("/p"))), PageFor("GET /p "));
    HttpOutcome outcome;
    EXPECT_TRUE(
        HttpRequest(test::LocalUrl("https", server.Port(), "/p"), {}, {}, &outcome).empty());
    EXPECT_EQ(outcome.failure, HttpFailure::CouldNotConnect) << outcome.error;
    EXPECT_EQ(server.Connections(), 1);
}

struct LengthCase {
    const char* name;
    std::string lengthLines;
    bool accepted;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ContentLengthTest : public testing::TestWithParam<LengthCase> {};

// Differing Content-Length values, on two lines or in one list, fail the page: no response, no
// body. The same value twice is one length.
TEST_P(ContentLengthTest, DifferingValuesFailThePage) {
    const LengthCase& c = GetParam();
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{"HTTP/1.1 200 OK\r\n" + c.lengthLines + "\r\n\r\n0123456789abcdef"};
    });
    HttpOutcome outcome;
    Text headers;
    const Bytes body = HttpRequest(server.Url("/p"), {.returnedHeaders = &headers}, {}, &outcome);
    if (c.accepted) {
        EXPECT_EQ(AsString(body), "0123456789");
        EXPECT_TRUE(outcome.gotResponse);
        EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
    } else {
        EXPECT_TRUE(body.empty());
        EXPECT_FALSE(outcome.gotResponse);
        EXPECT_EQ(outcome.failure, HttpFailure::ProtocolError) << outcome.error;
        EXPECT_EQ(headers, Text(5000, ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ContentLengthTest,
    testing::Values(LengthCase{"TwoLines", "Content-Length: 10\r\nContent-Length: 16", false},
                    LengthCase{"TwoLinesLongerFirst", "Content-Length: 16\r\ncontent-length: 10",
                               false},
                    LengthCase{"OneList", "Content-Length: 10, 16", false},
                    LengthCase{"SameValueTwice", "Content-Length: 10\r\nContent-Length: 10", true},
                    LengthCase{"SameValueInAList", "Content-Length: 10 , 010", true}),
    [](const auto& info) { return info.param.name; });

struct ShortCase {
    const char* name;
    std::string bytes;  // all the server sends before it ends the connection
    bool reset;         // a reset instead of a close
    bool hold;          // neither: it falls silent until the time runs out
    std::string arrived;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortBodyTest : public testing::TestWithParam<ShortCase> {};

// A body that ends before its announced length or its last chunk is a response cut short; the
// caller gets the bytes that arrived.
TEST_P(ShortBodyTest, IsAResponseCutShort) {
    const ShortCase& c = GetParam();
    RawHttpServer server([&](const std::string&) {
        return RawAnswer{.bytes = c.bytes, .thenHold = c.hold, .thenReset = c.reset};
    });
    HttpOutcome outcome;
    const Bytes body = HttpRequest(server.Url("/p"), {}, {.totalTimeoutMs = 500}, &outcome);
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_TRUE(outcome.bodyShort);
    EXPECT_FALSE(outcome.bodyCut);
    EXPECT_EQ(outcome.failure, c.hold ? HttpFailure::TimedOut : HttpFailure::CutShort)
        << outcome.error;
    EXPECT_EQ(AsString(body), c.arrived);
}

const std::string kLengthHead = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Bodies, ShortBodyTest,
    testing::Values(
        ShortCase{"ClosedInsideLength", kLengthHead + "part", false, false, "part"},
        ShortCase{"ClosedRightAfterHeaders", kLengthHead, false, false, ""},
        ShortCase{"ResetInsideLength", kLengthHead + "part", true, false, "part"},
        ShortCase{"TimedOutInsideLength", kLengthHead + "part", false, true, "part"},
        ShortCase{"ClosedBeforeLastChunk", kChunkedHead + "4\r\npart\r\n", false, false, "part"},
        ShortCase{"ResetBeforeLastChunk", kChunkedHead + "4\r\npart\r\n", true, false, "part"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
