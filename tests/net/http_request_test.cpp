// HttpRequest against real servers on 127.0.0.1: redirects, caller-managed cookies, TLS with a
// certificate made at test time, a proxy, and the failure results with their reasons.
#include "net/http_request.h"

#include <gtest/gtest.h>

#include "net/http_settings.h"
#include "support/host_system.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::ForwardingProxy;
using test::LocalHttpServer;
using test::RawAnswer;
using test::RawHttpServer;

// Copies the characters one for one with no terminator, so a comparison with a returned body
// checks both length and content.
Bytes AsBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

bool StartsWith(const Text& t, std::string_view prefix) { return t.starts_with(prefix); }

// Google Test builds a new fixture object for each test, so each test gets a server of its own.
// Requests still run on the test's thread, whose curl handles are kept from one request to the
// next.
class HttpRequestTest : public testing::Test {
  protected:
    void SetUp() override {
        web_.Routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("page body", "text/html");
        });
        // The redirect carries a body, a cookie and a Location header that /page lacks, so a test
        // can tell from the result which of the two responses it was given, or whether parts of
        // both were mixed.
        web_.Routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/page");
            res.set_header("Set-Cookie", "hop=1; Path=/");
            res.set_content("moved body", "text/html");
        });
        web_.Routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/html");
        });
        web_.Routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server fault", "text/html");
        });
        // Three kinds of Set-Cookie: one with attributes to strip, one bare pair, and one that
        // expires at once through Max-Age=0 and so asks for a deletion. set_header adds a line on
        // each call here and does not replace the earlier one.
        web_.Routes().Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=new; Path=/; HttpOnly");
            res.set_header("Set-Cookie", "lang=zh");
            res.set_header("Set-Cookie", "old=deleted; Max-Age=0");
            res.set_content("welcome", "text/plain");
        });
        // Sends the received Cookie header back as the body, which lets a test see exactly what
        // went over the wire.
        web_.Routes().Get("/cookie-echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Started last, once the routes are in place, so the route table does not change while
        // requests are being served.
        web_.Start();
    }

    LocalHttpServer web_;
};

TEST_F(HttpRequestTest, FollowsRedirectsAndReturnsOnlyTheFinalResponse) {
    Text headers, cookies, jar;
    const Bytes body =
        HttpRequest(web_.Url("/moved"),
                    {.cookies = &jar, .returnedCookies = &cookies, .returnedHeaders = &headers});
    EXPECT_EQ(body, AsBytes("page body"));
    EXPECT_TRUE(StartsWith(headers, "HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_TRUE(headers.ends_with("\r\n\r\n"));
    // Together with the status line check, this shows that the 302's header block was dropped and
    // not merely placed ahead of the final one.
    EXPECT_EQ(headers.find("Location"), Text::npos);
    // The hop's cookie is not reported here: returnedCookies covers the final response, and /page
    // sets none.
    EXPECT_EQ(cookies, "");
}

TEST_F(HttpRequestTest, NoRedirectReturnsTheRedirectWithItsHeadersAndCookies) {
    Text headers, cookies, jar;
    const Bytes body = HttpRequest(web_.Url("/moved"), {.cookies = &jar,
                                                        .returnedCookies = &cookies,
                                                        .returnedHeaders = &headers,
                                                        .noRedirect = true});
    EXPECT_EQ(body, AsBytes("moved body"));
    EXPECT_TRUE(StartsWith(headers, "HTTP/1.1 302 Found\r\n")) << headers;
    EXPECT_NE(headers.find("\r\nLocation: /page\r\n"), Text::npos);
    // The name and value remain, while the Path attribute is dropped. The jar started empty, so it
    // ends with the same single pair.
    EXPECT_EQ(cookies, "hop=1");
    EXPECT_EQ(jar, "hop=1");
}

TEST_F(HttpRequestTest, ErrorStatusBodiesAreReturnedLikeAnyOther) {
    Text headers;
    EXPECT_EQ(HttpRequest(web_.Url("/missing"), {.returnedHeaders = &headers}),
              AsBytes("no such page"));
    EXPECT_TRUE(StartsWith(headers, "HTTP/1.1 404 Not Found\r\n")) << headers;
    EXPECT_EQ(HttpRequest(web_.Url("/broken")), AsBytes("server fault"));
}

TEST_F(HttpRequestTest, CallerCarriesCookiesOverTwoCalls) {
    Text jar = "old=1; sid=stale; keep = 2";
    Text returned;
    EXPECT_EQ(HttpRequest(web_.Url("/login"), {.cookies = &jar, .returnedCookies = &returned}),
              AsBytes("welcome"));
    // The returned list has the pairs in order of arrival, joined by a bare semicolon, and
    // includes the cookie that was being deleted.
    EXPECT_EQ(returned, "sid=new;lang=zh;old=deleted");
    // The jar is merged instead: sid=stale gives way to sid=new, old is removed by its Max-Age=0,
    // and the untouched "keep = 2" loses its spaces and follows the new cookies. Its separator is
    // a semicolon and a space, as in a Cookie header.
    EXPECT_EQ(jar, "sid=new; lang=zh; keep=2");

    EXPECT_EQ(HttpRequest(web_.Url("/cookie-echo"), {.cookies = &jar}),
              AsBytes("sid=new; lang=zh; keep=2"));
}

TEST_F(HttpRequestTest, RefusedConnectionGivesTheEmptyResult) {
    int port = 0;
    test::detail::ListenOnLoopback(port);  // the listener is closed again at once
    // The outputs start non-empty so that the checks below prove a failure overwrites them and
    // does not just leave them alone.
    Text jar = "a = 1;b=2", headers = "x", cookies = "x";
    HttpOutcome outcome;
    const Bytes body = HttpRequest(
        test::LocalUrl("http", port, "/"),
        {.cookies = &jar, .returnedCookies = &cookies, .returnedHeaders = &headers}, {}, &outcome);
    EXPECT_TRUE(body.empty());
    EXPECT_FALSE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::CouldNotConnect) << outcome.error;
    EXPECT_NE(outcome.error, "");
    // After a failure without a response the header text is 5000 blanks, not an empty string, so a
    // caller cannot detect the failure by testing it for emptiness.
    EXPECT_EQ(headers, BlankText(5000));
    EXPECT_EQ(cookies, "");
    // The jar keeps its cookies through the failure but is still rewritten in the normal form: "a
    // = 1;b=2" becomes "a=1; b=2".
    EXPECT_EQ(jar, "a=1; b=2");
}

// Addresses that make no URL (no host, or a host no name can be) fail before any connection.
TEST(BadAddressTest, IsRefusedBeforeAnyConnection) {
    for (const char* address : {"", "http:///page", "http://a b/"}) {
        SCOPED_TRACE(address);
        HttpOutcome outcome;
        EXPECT_TRUE(HttpRequest(address, {}, {}, &outcome).empty());
        EXPECT_FALSE(outcome.gotResponse);
        EXPECT_EQ(outcome.failure, HttpFailure::BadAddress) << outcome.error;
        EXPECT_NE(outcome.error, "");
    }
}

// One way to make libcurl refuse an option, through either the path or the settings; `option` is
// the name that must then appear in the error text.
struct RefusedCase {
    const char* option;
    std::string path;
    HttpSettings settings;
};

// What libcurl refuses (a negative low-speed time, an address over its 8 MB input limit) is never
// dropped silently: the request fails, names the option and sends nothing, through either of the
// thread's kept handles, which then serve the next request whole.
TEST(RefusedOptionTest, FailsTheRequestBeforeAnythingIsSent) {
    // This server would answer a request normally, so one that slipped out would show up both as a
    // page and in the server's list.
    RawHttpServer server([](const std::string&) { return RawAnswer{test::OkResponse("page")}; });
    const RefusedCase cases[] = {{"CURLOPT_LOW_SPEED_TIME", "/p", {.lowSpeedSeconds = -1}},
                                 {"CURLOPT_URL", "/" + std::string(9'000'000, 'p'), {}}};
    Text jar;
    for (const RefusedCase& c : cases) {
        // Without a jar and with one, two cases make four refused requests in a row on this
        // thread. The cast gives both list entries the type Text*, which the braced list needs to
        // have one element type.
        for (Text* cookies : {static_cast<Text*>(nullptr), &jar}) {
            SCOPED_TRACE(c.option);
            Text headers;
            HttpOutcome outcome;
            EXPECT_TRUE(HttpRequest(server.Url(c.path),
                                    {.cookies = cookies, .returnedHeaders = &headers}, c.settings,
                                    &outcome)
                            .empty());
            EXPECT_EQ(outcome.failure, HttpFailure::OptionRefused) << outcome.error;
            EXPECT_NE(outcome.error.find(c.option), std::string::npos) << outcome.error;
            EXPECT_FALSE(outcome.gotResponse);
            EXPECT_EQ(headers, BlankText(5000));
        }
    }
    // Must come before the loop below, whose successful requests do reach the server and fill this
    // list.
    EXPECT_TRUE(server.Requests().empty());
    // A refused value left behind on a handle, such as the negative time or the huge address,
    // would make these ordinary requests fail.
    for (Text* cookies : {static_cast<Text*>(nullptr), &jar}) {
        HttpOutcome outcome;
        EXPECT_EQ(HttpRequest(server.Url("/p"), {.cookies = cookies}, {}, &outcome),
                  AsBytes("page"));
        EXPECT_EQ(outcome.failure, HttpFailure::None) << outcome.error;
    }
}

TEST_F(HttpRequestTest, RedirectsLeadOnlyToHttpOrHttps) {
    // Declared before `redirect`, whose handler reads this server's port, so it is destroyed after
    // it.
    RawHttpServer other([](const std::string&) { return RawAnswer{"unexpected"}; });
    RawHttpServer redirect([&](const std::string&) {
        return RawAnswer{"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1:" +
                         std::to_string(other.Port()) + "/\r\nContent-Length: 0\r\n\r\n"};
    });
    Text headers;
    HttpOutcome outcome;
    EXPECT_TRUE(
        HttpRequest(redirect.Url("/"), {.returnedHeaders = &headers}, {}, &outcome).empty());
    EXPECT_TRUE(StartsWith(headers, "HTTP/1.1 302 Found\r\n")) << headers;
    EXPECT_TRUE(other.Requests().empty());
    // The page was not obtained: a failure behind the redirect's header block.
    EXPECT_TRUE(outcome.gotResponse);
    // The 302 announced a length of 0 and was itself complete; bodyShort is set because the
    // transfer ended without the page it was redirected to.
    EXPECT_TRUE(outcome.bodyShort);
    EXPECT_EQ(outcome.failure, HttpFailure::UnsupportedProtocol) << outcome.error;
}

TEST_F(HttpRequestTest, ProxyEnvironmentIsIgnoredWithoutAProxy) {
    ForwardingProxy proxy;
    const std::string proxyUrl = "http://" + proxy.Address();
    // libcurl reads http_proxy in lower case only, while HTTPS_PROXY also counts in upper case.
    // The request below is plain http, so the first variable is the one that could divert it.
    test::PutEnvironment("http_proxy", proxyUrl.c_str());
    test::PutEnvironment("HTTPS_PROXY", proxyUrl.c_str());
    const Bytes body = HttpRequest(web_.Url("/page"));
    // The environment belongs to the whole process, so both variables are removed right after the
    // request, before they can affect later tests.
    test::RemoveFromEnvironment("http_proxy");
    test::RemoveFromEnvironment("HTTPS_PROXY");
    EXPECT_EQ(body, AsBytes("page body"));
    EXPECT_TRUE(proxy.RequestLines().empty());
}

TEST_F(HttpRequestTest, GivenProxyCarriesAPlainRequestAndOnlyThatOne) {
    ForwardingProxy proxy;
    const Text proxyAddress = proxy.Address();
    EXPECT_EQ(HttpRequest(web_.Url("/page"), {.proxy = &proxyAddress}), AsBytes("page body"));
    // The next call on this thread's kept handle goes straight to the server.
    EXPECT_EQ(HttpRequest(web_.Url("/page")), AsBytes("page body"));
    // A proxy is sent the full URL in the request line, not just the path. The list has exactly
    // one entry for two requests, which shows that the proxy setting did not stay on the handle.
    EXPECT_EQ(proxy.RequestLines(),
              std::vector<std::string>{"GET " + web_.Url("/page") + " HTTP/1.1"});
}

// The order of the members matters: the certificate is made inside dir_, secure_ and trusting_ are
// built from tls_, and destruction in reverse ends both servers before the directory object goes.
class HttpsRequestTest : public testing::Test {
  protected:
    void SetUp() override {
        secure_.Routes().Get("/", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("secure body over " + req.version, "text/plain");
        });
        secure_.Start();
        // The target is worked out when the request arrives, by which time secure_ is running and
        // its port is known.
        plain_.Routes().Get("/upgrade", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(secure_.Url("/"));
        });
        plain_.Start();
    }
    test::TempDir dir_;
    test::TlsFiles tls_ = test::MakeSelfSignedCertificate(dir_.Path());
    LocalHttpServer secure_{tls_};
    LocalHttpServer plain_;
    const HttpSettings trusting_{.extraCaFile = tls_.certFile};
};

TEST_F(HttpsRequestTest, UnknownCertificateIsRefused) {
    QM_SKIP_UNLESS_TLS_REFUSES();
    Text headers;
    HttpOutcome outcome;
    EXPECT_TRUE(HttpRequest(secure_.Url("/"), {.returnedHeaders = &headers}, {}, &outcome).empty());
    EXPECT_EQ(headers, BlankText(5000));
    // The handshake fails before any HTTP is exchanged, so there is no response to report and the
    // header text stays blank.
    EXPECT_FALSE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::TlsVerification) << outcome.error;
}

TEST_F(HttpsRequestTest, TrustedCertificateIsAccepted) {
    // "https" in any letter case selects TLS.
    const std::string address = "HTTPS://localhost:" + std::to_string(secure_.Port()) + "/";
    HttpOutcome outcome;
    EXPECT_EQ(HttpRequest(address, {}, trusting_, &outcome), AsBytes("secure body over HTTP/1.1"));
    EXPECT_TRUE(outcome.gotResponse);
    EXPECT_EQ(outcome.failure, HttpFailure::None);
    EXPECT_EQ(outcome.error, "");
}

// A connection kept from a request that trusted the certificate is not lent to one that does not.
TEST_F(HttpsRequestTest, KeptConnectionIsNotReusedWithoutTheSameTrust) {
    QM_SKIP_UNLESS_TLS_REFUSES();
    // ASSERT, because without a first success there would be no kept connection and the next check
    // would prove nothing.
    ASSERT_EQ(HttpRequest(secure_.Url("/"), {}, trusting_), AsBytes("secure body over HTTP/1.1"));
    HttpOutcome outcome;
    // Same address and thread, but default settings. Lending the open connection would return the
    // page with no certificate check; the request has to make its own handshake and fail there.
    EXPECT_TRUE(HttpRequest(secure_.Url("/"), {}, {}, &outcome).empty());
    EXPECT_EQ(outcome.failure, HttpFailure::TlsVerification) << outcome.error;
    // The refusal in between does not spoil the handle: with the trust given again, the page is
    // obtained.
    EXPECT_EQ(HttpRequest(secure_.Url("/"), {}, trusting_), AsBytes("secure body over HTTP/1.1"));
}

TEST_F(HttpsRequestTest, PlainRedirectToHttpsIsFollowed) {
    // The settings have to reach the second hop as well, since the extra CA file matters only once
    // the redirect has switched to TLS.
    EXPECT_EQ(HttpRequest(plain_.Url("/upgrade"), {}, trusting_),
              AsBytes("secure body over HTTP/1.1"));
}

TEST_F(HttpsRequestTest, GivenProxyTunnelsTls) {
    ForwardingProxy proxy;
    const Text proxyAddress = proxy.Address();
    EXPECT_EQ(HttpRequest(secure_.Url("/"), {.proxy = &proxyAddress}, trusting_),
              AsBytes("secure body over HTTP/1.1"));
    // With TLS the proxy sees just the CONNECT line with host and port. The GET itself travels
    // encrypted inside the tunnel, so it does not appear in this list, unlike the plain request in
    // the test above.
    EXPECT_EQ(proxy.RequestLines(),
              std::vector<std::string>{"CONNECT localhost:" + std::to_string(secure_.Port()) +
                                       " HTTP/1.1"});
}

}  // namespace
}  // namespace qm
