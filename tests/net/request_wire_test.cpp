// The request as the server sees it, byte for byte, and how raw responses come back: against a
// socket listener on 127.0.0.1 that keeps each request exactly as it arrived.
#include <gtest/gtest.h>

#include "net/http_request.h"
#include "net/http_settings.h"
#include "net/request_text.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

// The body is the two bytes Content-Length announces, and the close header keeps a connection from
// carrying over to the next request.
constexpr char kOkResponse[] =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
// The header text handed back for a request that brought none. It has no line break at its end, so
// a test that expects a further line joins it with a CRLF of its own. The Host, Accept-Encoding
// and User-Agent lines are sent too but are not part of this text.
constexpr char kDefaultHeaderText[] =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// Splits the request line and headers at each CRLF and leaves out the body. The request must hold
// the blank line that ends its header block, because its position bounds the loop.
std::vector<std::string> HeadLines(const std::string& request) {
    std::vector<std::string> lines;
    const size_t headEnd = request.find("\r\n\r\n");
    // The last header's CRLF is the first half of the blank line, so its end equals headEnd and
    // the step past it ends the loop. For "GET / HTTP/1.1\r\nHost: h\r\n\r\n" the lines end at 14
    // and 23, headEnd is 23, and at goes 0, 16, 25.
    for (size_t at = 0; at < headEnd;) {
        const size_t end = request.find("\r\n", at);
        lines.push_back(request.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Everything behind the first blank line, zero bytes included; the 4 skips the two CRLF pairs. As
// in HeadLines, the blank line must be there.
std::string BodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// A string literal passed here ends at its first zero byte. Expected bytes with zeros inside must
// come as a std::string built with an explicit length.
Bytes AsBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Each test gets a fresh fixture, and so a server whose list of requests starts empty; that is
// what lets OnlyRequest insist on exactly one. The body and header text suites below build on it.
class RequestWireTest : public testing::Test {
  protected:
    // The one request the server received.
    std::string OnlyRequest() const {
        const std::vector<std::string> requests = server_.Requests();
        // An ASSERT cannot stand in a function that returns a value, so a wrong count is recorded
        // here and the test goes on. With no request at all the caller gets an empty string.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.front();
    }
    std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(server_.Port()); }
    // An address without a scheme, as a user may type it; the request has to supply http itself.
    std::string Address(std::string_view path) const {
        return "127.0.0.1:" + std::to_string(server_.Port()) + std::string(path);
    }

    RawHttpServer server_{[](const std::string&) { return RawAnswer{kOkResponse}; }};
};

TEST_F(RequestWireTest, DefaultGetCarriesExactlyTheDefaultLines) {
    // Empty going in. The call completes the header text in this variable, so it shows what the
    // defaults were.
    Text extraHeaders;
    const Bytes body = HttpRequest(Address("/f/Thread?pn=2"), {.extraHeaders = &extraHeaders});

    EXPECT_EQ(body, AsBytes("ok"));
    EXPECT_EQ(extraHeaders, kDefaultHeaderText);
    // Comparing the whole request rather than single lines also catches an added line, a changed
    // order or a body behind a GET. The agent line is sent although the text handed back above
    // does not name it.
    EXPECT_EQ(OnlyRequest(),
              "GET /f/Thread?pn=2 HTTP/1.1\r\n" + HostLine() +
                  "\r\n"
                  "Accept-Encoding: deflate, gzip, br, zstd\r\n"
                  "Accept: */*\r\n"
                  "Accept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
                  "\r\n");
}

// postBytes has three states: nullopt passes a null pointer, an empty string passes a variable
// that is present but empty, and other content is sent in place of postText. Where a variable is
// passed, it must hold sentBody after the call.
struct BodyCase {
    const char* name;
    std::int32_t method;
    Text postText;
    std::optional<std::string> postBytes;  // the caller's variable, when given
    const char* requestLine;
    std::string sentBody;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RequestBodyTest : public RequestWireTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(RequestBodyTest, SendsTheVerbAndExactlyTheBodyBytes) {
    const BodyCase& c = GetParam();
    // The request both reads and writes this variable through the pointer below, so it is a copy
    // and the shared parameter stays as it is.
    Bytes postBytes = c.postBytes ? AsBytes(*c.postBytes) : Bytes();
    HttpRequest(server_.Url("/form"), {.method = c.method,
                                       .postText = c.postText,
                                       .postBytes = c.postBytes ? &postBytes : nullptr});

    const std::string request = OnlyRequest();
    const std::vector<std::string> lines = HeadLines(request);
    // Stops the test before front() and back() are called on an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.requestLine);
    EXPECT_EQ(BodyOf(request), c.sentBody);
    // Content-Length is the one line curl adds behind the header text.
    EXPECT_EQ(lines.back(), "Content-Length: " + std::to_string(c.sentBody.size()));
    // Together with the check of the last line this shows that the length is stated once, also for
    // an empty POST, which sends "Content-Length: 0".
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.starts_with("Content-Length"); }),
        1);
    // The variable holds the bytes that went out. In PostText it starts empty and comes back as
    // "a=1"; in PostBytesWinOverText it comes back unchanged.
    if (c.postBytes) {
        EXPECT_EQ(postBytes, AsBytes(c.sentBody));
    }
    // With an Expect header curl holds the body back and waits for an interim answer, which this
    // server does not send.
    for (const std::string& line : lines) EXPECT_EQ(line.find("Expect"), line.npos) << line;
}

// The binary body is given with its length, 5, because the literal has a zero byte at its second
// place. The large body of 1,100,000 bytes lies above 1 MiB, which is 1,048,576.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodyTest,
    testing::Values(
        BodyCase{"PostText", kMethodPost, "a=1", std::string(), "POST /form HTTP/1.1", "a=1"},
        BodyCase{"PostBytesWinOverText", kMethodPost, "ignored", std::string("b\0=\xB0\xA1", 5),
                 "POST /form HTTP/1.1", std::string("b\0=\xB0\xA1", 5)},
        BodyCase{"MethodTwoIsGetWithABody", 2, "q=2", std::nullopt, "GET /form HTTP/1.1", "q=2"},
        BodyCase{"EmptyPost", kMethodPost, "", std::nullopt, "POST /form HTTP/1.1", ""},
        // Above 1 MiB curl would add "Expect: 100-continue" on its own.
        BodyCase{"LargePostWithoutExpect", kMethodPost, Text(1100000, 'x'), std::nullopt,
                 "POST /form HTTP/1.1", std::string(1100000, 'x')}),
    [](const auto& info) { return info.param.name; });

// Every encoding this libcurl decodes, asked for when the header text names none.
const std::string kEncodingLine = "Accept-Encoding: deflate, gzip, br, zstd";

// The lines sent and the text handed back are listed apart because they can differ: a dropped line
// is missing from the first but stays in the second, and an agent line added by the request
// appears only in the first.
struct HeaderTextCase {
    const char* name;
    Text extraHeaders;
    // nullopt passes no cookie variable, an empty text passes an empty one; neither may produce a
    // Cookie line.
    std::optional<Text> cookies;
    // Lines behind the request line, the Host line and the Accept-Encoding line libcurl writes
    // behind it, in order: the header text line by line, then the agent.
    std::vector<std::string> sentLines;
    // The header text handed back in extraHeaders.
    Text headerText;
};

void PrintTo(const HeaderTextCase& c, std::ostream* os) { *os << c.name; }

class HeaderTextTest : public RequestWireTest,
                       public testing::WithParamInterface<HeaderTextCase> {};

TEST_P(HeaderTextTest, SendsTheHeaderTextLineByLine) {
    const HeaderTextCase& c = GetParam();
    Text extraHeaders = c.extraHeaders;
    // Gives the pointer below something to point at. When the case has no cookies, null is passed
    // and this text is not used.
    Text cookies = c.cookies.value_or("");
    HttpRequest(server_.Url("/"),
                {.cookies = c.cookies ? &cookies : nullptr, .extraHeaders = &extraHeaders});

    std::vector<std::string> lines = HeadLines(OnlyRequest());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], HostLine());
    EXPECT_EQ(lines[2], kEncodingLine);
    // An exact comparison of the rest: a line too many, a repeated agent or another order fails as
    // well.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.sentLines);
    EXPECT_EQ(extraHeaders, c.headerText);
}

const std::string kDefaultAgentLine = "User-Agent: " + std::string(kDefaultAgent);
const std::string kLanguageLine = "Accept-Language: zh-cn";
const std::string kTypeLine = "Content-Type: application/x-www-form-urlencoded";

// In UserAgentInsideAValue the text contains "User-Agent:" but no line starts with it, so the
// agent read from that value, "Bar", goes out behind the text in place of the default. In
// LineBreakInCookiesDropsTheCookieLine the joined text would split into two well-formed lines,
// "Cookie: a=1" and "X-Forged: 1". Neither may be sent, so the cookie line has to be judged whole,
// before the text is split at its CRLFs. The text handed back still shows both.
INSTANTIATE_TEST_SUITE_P(
    HeaderTexts, HeaderTextTest,
    testing::Values(
        // The presence tests are case-sensitive: a lower-case accept line does not count.
        HeaderTextCase{
            "LowerCaseAccept",
            "accept: text/html",
            std::nullopt,
            {"accept: text/html", "Accept: */*", kLanguageLine, kTypeLine, kDefaultAgentLine},
            "accept: text/html\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" + kTypeLine},
        HeaderTextCase{
            "OwnAcceptAndType",
            "Accept: text/html\r\nContent-Type: text/plain",
            std::nullopt,
            {"Accept: text/html", "Content-Type: text/plain", kLanguageLine, kDefaultAgentLine},
            "Accept: text/html\r\nContent-Type: text/plain\r\n" + kLanguageLine},
        // A User-Agent line in the header text is the one User-Agent line sent.
        HeaderTextCase{"UserAgentFollowedByLines",
                       "User-Agent: Foo/1.0\r\nX-A: 1",
                       std::nullopt,
                       {"User-Agent: Foo/1.0", "X-A: 1", "Accept: */*", kLanguageLine, kTypeLine},
                       "User-Agent: Foo/1.0\r\nX-A: 1\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" +
                           kTypeLine},
        HeaderTextCase{
            "UserAgentAlone",
            "User-Agent: Foo/2.0",
            std::nullopt,
            {"User-Agent: Foo/2.0", "Accept: */*", kLanguageLine, kTypeLine},
            "User-Agent: Foo/2.0\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" + kTypeLine},
        HeaderTextCase{
            "LowerCaseUserAgentLast",
            "X-A: 1\r\nuser-agent: Foo/3",
            std::nullopt,
            {"X-A: 1", "user-agent: Foo/3", "Accept: */*", kLanguageLine, kTypeLine},
            "X-A: 1\r\nuser-agent: Foo/3\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" + kTypeLine},
        // "User-Agent:" inside another line's value: the agent is sent on a line of its own.
        HeaderTextCase{"UserAgentInsideAValue",
                       "X-Note: User-Agent: Bar\r\nX-B: 2",
                       std::nullopt,
                       {"X-Note: User-Agent: Bar", "X-B: 2", "Accept: */*", kLanguageLine,
                        kTypeLine, "User-Agent: Bar"},
                       "X-Note: User-Agent: Bar\r\nX-B: 2\r\nAccept: */*\r\n" + kLanguageLine +
                           "\r\n" + kTypeLine},
        HeaderTextCase{"EmptyValueIsSent",
                       "X-Empty:",
                       std::nullopt,
                       {"X-Empty:", "Accept: */*", kLanguageLine, kTypeLine, kDefaultAgentLine},
                       "X-Empty:\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" + kTypeLine},
        HeaderTextCase{
            "CookieLineThenAgent",
            "",
            "a=1; b=2",
            {"Accept: */*", kLanguageLine, kTypeLine, "Cookie: a=1; b=2", kDefaultAgentLine},
            std::string(kDefaultHeaderText) + "\r\nCookie: a=1; b=2"},
        HeaderTextCase{"EmptyCookiesNoCookieLine",
                       "",
                       "",
                       {"Accept: */*", kLanguageLine, kTypeLine, kDefaultAgentLine},
                       kDefaultHeaderText},
        // A bare line break can never open a line of its own.
        HeaderTextCase{"BareLineBreakDropsTheLine",
                       "X-A: 1\nX-Forged: 1\r\nX-B: 2",
                       std::nullopt,
                       {"X-B: 2", "Accept: */*", kLanguageLine, kTypeLine, kDefaultAgentLine},
                       "X-A: 1\nX-Forged: 1\r\nX-B: 2\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" +
                           kTypeLine},
        HeaderTextCase{"LineBreakInCookiesDropsTheCookieLine",
                       "",
                       "a=1\r\nX-Forged: 1",
                       {"Accept: */*", kLanguageLine, kTypeLine, kDefaultAgentLine},
                       std::string(kDefaultHeaderText) + "\r\nCookie: a=1\r\nX-Forged: 1"},
        HeaderTextCase{
            "LineBreakInAgentEndsIt",
            "user-agent: Foo/5\r\nX-A: 1",
            std::nullopt,
            {"user-agent: Foo/5", "X-A: 1", "Accept: */*", kLanguageLine, kTypeLine},
            "user-agent: Foo/5\r\nX-A: 1\r\nAccept: */*\r\n" + kLanguageLine + "\r\n" + kTypeLine}),
    [](const auto& info) { return info.param.name; });

TEST_F(RequestWireTest, TypedTextArrivesPercentEncodedAsOneRequest) {
    // Sent raw, this path would end the request line early, add a header and start a second
    // request. OnlyRequest below fails if the server sees more than one.
    HttpRequest(server_.Url("/a b\r\nX: y\r\n\r\nGET /second HTTP/1.1"));

    const std::vector<std::string> lines = HeadLines(OnlyRequest());
    ASSERT_FALSE(lines.empty());
    // Space, CR and LF become %20, %0D and %0A, while the colon and the slashes stay as they are.
    // The only raw spaces left are the two that separate verb, target and version.
    EXPECT_EQ(lines.front(), "GET /a%20b%0D%0AX:%20y%0D%0A%0D%0AGET%20/second%20HTTP/1.1 HTTP/1.1");
    for (const std::string& line : lines) EXPECT_NE(line, "X: y");
}

TEST_F(RequestWireTest, HostWithOtherBytesIsNotReachedThroughThem) {
    // Read by a URL grammar this would be user "evil" at 127.0.0.1.
    const Bytes body = HttpRequest("evil@127.0.0.1:" + std::to_string(server_.Port()) + "/x");
    // An empty body alone could also come from a failed transfer that did reach the server. The
    // empty request list shows that nothing arrived: the "@" is encoded as part of the host name,
    // so the name does not lead to 127.0.0.1.
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(server_.Requests().empty());
}

// returnedHeaders is the block as the caller sees it, which is not always what was sent: lines end
// in CRLF and the cookie header is spelled "Set-Cookie". returnedCookies holds the name=value
// pairs without their attributes, joined by a semicolon.
struct ResponseCase {
    const char* name;
    std::string response;
    std::string body;
    Text returnedHeaders;
    Text returnedCookies;
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

// Takes no shared fixture, since each case needs a server with an answer of its own.
class ResponseShapeTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseShapeTest, ReturnsTheFinalBlockAndTheWholeBody) {
    const ResponseCase& c = GetParam();
    RawHttpServer server([&](const std::string&) { return RawAnswer{c.response}; });
    // The jar starts empty, so the request carries no cookies of its own; what it holds afterwards
    // is not checked.
    Text headers, cookies, jar;
    const Bytes body =
        HttpRequest(server.Url("/"),
                    {.cookies = &jar, .returnedCookies = &cookies, .returnedHeaders = &headers});
    EXPECT_EQ(body, AsBytes(c.body));
    EXPECT_EQ(headers, c.returnedHeaders);
    EXPECT_EQ(cookies, c.returnedCookies);
}

// Leaves the block open, without the closing blank line, so that the caller can put a cookie
// behind the fillers. The 200 filler lines have 54 to 56 bytes each, about 11,100 bytes in all,
// and the length of 4 fits the caller's "body".
std::string LongHeaderBlock() {
    std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n";
    for (int i = 0; i < 200; ++i)
        block += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
    return block;
}

// In ZeroBytesInTheBody the length 43 is 17 bytes of status line, 19 of Content-Length, 2 of blank
// line and 5 of body; without it the literal would end at its first zero byte. In
// ChunkedTrailersLeftOut the chunks "abc" and "de" are joined, and X-T, which arrives behind the
// last chunk, shows up neither in the body nor in the headers.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseShapeTest,
    testing::Values(
        ResponseCase{"SetCookieInAnyCase",
                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSET-COOKIE: a=1; Path=/\r\n"
                     "set-cookie: b=2\r\n\r\nhi",
                     "hi",
                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: a=1; Path=/\r\n"
                     "Set-Cookie: b=2\r\n\r\n",
                     "a=1;b=2"},
        // Headers far beyond 5000 bytes come back whole, with the cookie at their end.
        ResponseCase{"LongHeadersWithCookieAtTheEnd",
                     LongHeaderBlock() + "Set-Cookie: last=1; Path=/\r\n\r\nbody", "body",
                     LongHeaderBlock() + "Set-Cookie: last=1; Path=/\r\n\r\n", "last=1"},
        ResponseCase{"ZeroBytesInTheBody",
                     std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\na\0b\0c", 43),
                     std::string("a\0b\0c", 5), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", ""},
        ResponseCase{"InterimContinueLeftOut",
                     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
                     "x", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", ""},
        ResponseCase{"ChunkedTrailersLeftOut",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n"
                     "3\r\nabc\r\n2\r\nde\r\n0\r\nX-T: t\r\n\r\n",
                     "abcde",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n", ""},
        ResponseCase{"BareLineFeedsBecomeCrLf",
                     "HTTP/1.1 200 OK\nContent-Length: 2\nSet-Cookie: c=3\n\nok", "ok",
                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: c=3\r\n\r\n", "c=3"},
        ResponseCase{"EmptyBody", "HTTP/1.1 204 No Content\r\n\r\n", "",
                     "HTTP/1.1 204 No Content\r\n\r\n", ""}),
    [](const auto& info) { return info.param.name; });

// Time limits, made short through the request's settings; the outcome says why it ended.
TEST(StalledServerTest, SilentServerGivesNoResponse) {
    // The server reads the request, sends nothing and keeps the connection open, so only the
    // client's own time limit can end the transfer.
    RawHttpServer server([](const std::string&) { return RawAnswer{"", /*thenHold=*/true}; });
    Text headers;
    HttpOutcome outcome;
    const Bytes body = HttpRequest(server.Url("/"), {.returnedHeaders = &headers},
                                   {.lowSpeedSeconds = 1}, &outcome);
    EXPECT_TRUE(body.empty());
    // The variable was empty before the call. Without a response it is filled with 5000 blanks, so
    // a caller cannot take an empty text as the sign of a failure.
    EXPECT_EQ(headers, BlankText(5000));
    EXPECT_FALSE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::TimedOut) << outcome.error;
}

TEST(StalledServerTest, StallInTheBodyKeepsWhatArrived) {
    RawHttpServer server([](const std::string&) {
        // Only 4 of the 100 announced bytes arrive, so the transfer cannot count as complete.
        return RawAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", /*thenHold=*/true};
    });
    Text headers;
    HttpOutcome outcome;
    const Bytes body = HttpRequest(server.Url("/"), {.returnedHeaders = &headers},
                                   {.lowSpeedSeconds = 1}, &outcome);
    EXPECT_EQ(body, AsBytes("part"));
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    // A whole header block makes it a response even though the transfer failed. A caller that
    // needs the whole body has to look at failure as well as at gotResponse.
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::TimedOut) << outcome.error;
}

// A server trickling a byte every 100 ms never trips the low-speed rule; the overall limit ends
// the request, inside the header block (no response) or in the body (the bytes so far).
TEST(StalledServerTest, TrickleEndsAtTheOverallLimit) {
    // Room for about seven of the trickled bytes. The low-speed limit keeps its default here, so
    // the overall limit is the one under test.
    const HttpSettings settings{.totalTimeoutMs = 700};
    // The X-Slow line never ends, so the header block never becomes complete.
    RawHttpServer beforeStatus([](const std::string&) {
        return RawAnswer{.bytes = "HTTP/1.1 200 OK\r\nX-Slow: ",
                         .thenRepeat = "a",
                         .repeatEvery = std::chrono::milliseconds(100)};
    });
    // Both requests share this variable. The checks after the second one rely on the call setting
    // it anew, as gotResponse has to turn from false to true.
    HttpOutcome outcome;
    EXPECT_TRUE(HttpRequest(beforeStatus.Url("/"), {}, settings, &outcome).empty());
    EXPECT_FALSE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::TimedOut) << outcome.error;

    RawHttpServer inBody([](const std::string&) {
        return RawAnswer{.bytes = "HTTP/1.1 200 OK\r\n\r\nstart ",
                         .thenRepeat = "x",
                         .repeatEvery = std::chrono::milliseconds(100)};
    });
    const Bytes body = HttpRequest(inBody.Url("/"), {}, settings, &outcome);
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::TimedOut) << outcome.error;
    const std::string text(body.begin(), body.end());
    // Asks for at least one trickled byte behind "start ". How many arrive depends on timing, so
    // the number is not checked.
    EXPECT_TRUE(text.starts_with("start x")) << text;
    // The trickle starts at index 6, behind the six characters of "start ", and may hold nothing
    // but x.
    EXPECT_EQ(text.find_first_not_of('x', 6), std::string::npos) << text;
}

// Host first, the Accept-Encoding line behind it and cookies of the process-wide store before the
// header text are curl's own order.
TEST(RawHeaderOrderTest, StoreCookiesThenTheHeaderTextThenAgentThenLength) {
    RawHttpServer server([](const std::string& request) {
        // Only this path hands out a cookie; the form request gets the plain answer.
        if (test::RequestTarget(request) == "/set")
            return RawAnswer{test::OkResponse("", {"Set-Cookie: s=1"})};
        return RawAnswer{kOkResponse};
    });
    // A host name of its own, so no other test's stored cookies come along.
    const std::string base = "http://localhost:" + std::to_string(server.Port());
    // Has to come first: its answer puts s=1 into the process-wide store, from which curl adds the
    // Cookie line to the next request to the same host.
    HttpRequest(base + "/set");
    Text headers = "X-First: 1";
    HttpRequest(base + "/form",
                {.method = kMethodPost, .postText = "ab", .extraHeaders = &headers});

    const std::vector<std::string> requests = server.Requests();
    // Guards the access to requests[1], which is the POST.
    ASSERT_EQ(requests.size(), 2u);
    // The Cookie line stands before X-First because curl writes it from the store; a cookie passed
    // by the caller would stand inside the header text, behind the Content-Type line. The final
    // length of 2 is that of "ab".
    EXPECT_EQ(HeadLines(requests[1]),
              (std::vector<std::string>{
                  "POST /form HTTP/1.1", "Host: localhost:" + std::to_string(server.Port()),
                  kEncodingLine, "Cookie: s=1", "X-First: 1", "Accept: */*", kLanguageLine,
                  kTypeLine, kDefaultAgentLine, "Content-Length: 2"}));
}

}  // namespace
}  // namespace qm
