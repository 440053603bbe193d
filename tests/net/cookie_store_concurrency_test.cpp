// The process-wide cookie store: shared by every request that leaves `cookies` out, from any
// thread, and neither read nor written by a request that carries its own cookies.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "net/http_request.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::set<std::string> CookieSet(const std::string& cookieLine) {
    std::set<std::string> cookies;
    for (const Text& entry : SplitText(cookieLine, "; ")) cookies.insert(entry);
    return cookies;
}

// "/set/NAME=VALUE" sets that cookie; "/echo" answers with the Cookie line it received.
RawAnswer CookieSite(const std::string& request) {
    const std::string target = test::RequestTarget(request);
    if (target.starts_with("/set/")) {
        return {test::OkResponse("set", {"Set-Cookie: " + target.substr(5) + "; Path=/"})};
    }
    return {test::OkResponse(test::RequestHeaderValue(request, "Cookie"))};
}

class CookieStoreTest : public testing::Test {
  protected:
    // Through the name "localhost": the store keeps cookies per host name, whatever the port,
    // so a test that expects an exact cookie line uses a host name of its own.
    std::string ViaLocalhost(std::string_view path) const {
        return "http://localhost:" + std::to_string(server_.Port()) + std::string(path);
    }

    RawHttpServer server_{CookieSite};
};

TEST_F(CookieStoreTest, ThreadsShareOneStore) {
    constexpr int kThreads = 8;
    constexpr int kCookiesEach = 5;
    std::set<std::string> expected;
    std::vector<std::thread> setters;
    for (int t = 0; t < kThreads; ++t) {
        std::vector<std::string> names;
        for (int i = 0; i < kCookiesEach; ++i) {
            names.push_back("t" + std::to_string(t) + "c" + std::to_string(i) + "=v");
            expected.insert(names.back());
        }
        setters.emplace_back([this, names] {
            for (const std::string& cookie : names) HttpRequest(server_.Url("/set/" + cookie));
        });
    }
    for (std::thread& thread : setters) thread.join();

    std::vector<std::string> echoes(kThreads);
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&, t] { echoes[t] = AsString(HttpRequest(server_.Url("/echo"))); });
    }
    for (std::thread& thread : readers) thread.join();
    for (const std::string& echo : echoes) EXPECT_EQ(CookieSet(echo), expected);
}

TEST_F(CookieStoreTest, CallerCookiesNeitherReadNorWriteTheStore) {
    HttpRequest(ViaLocalhost("/set/stored=1"));
    ASSERT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"))), "stored=1");

    Text jar = "mine=1";
    EXPECT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"), {.cookies = &jar})), "mine=1");
    HttpRequest(ViaLocalhost("/set/private=2"), {.cookies = &jar});
    EXPECT_EQ(jar, "private=2; mine=1");

    Text empty;
    EXPECT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"), {.cookies = &empty})), "");
    EXPECT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"))), "stored=1");
}

}  // namespace
}  // namespace qm
