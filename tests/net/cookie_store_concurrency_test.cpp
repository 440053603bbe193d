// The process-wide cookie store: shared by every request that leaves `cookies` out, from any
// thread, and neither read nor written by a request that carries its own cookies.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "net/cookie_store.h"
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

// "/set/NAME=VALUE" sets that cookie; "/many/PREFIX" sets PREFIX0..PREFIX49; "/echo" answers
// with the Cookie line it received.
RawAnswer CookieSite(const std::string& request) {
    const std::string target = test::RequestTarget(request);
    if (target.starts_with("/set/")) {
        return {test::OkResponse("set", {"Set-Cookie: " + target.substr(5) + "; Path=/"})};
    }
    if (target.starts_with("/many/")) {
        std::vector<std::string> lines;
        for (int i = 0; i < 50; ++i) {
            lines.push_back("Set-Cookie: " + target.substr(6) + std::to_string(i) + "=v; Path=/");
        }
        return {test::OkResponse("set", lines)};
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

// Threads that set far more cookies than a host may keep, while others are evicted: the store
// ends within its limits, still holding the newest cookies.
TEST_F(CookieStoreTest, LimitsHoldUnderConcurrentRequests) {
    constexpr int kThreads = 4;
    constexpr int kRequestsEach = 5;
    std::vector<std::thread> setters;
    for (int t = 0; t < kThreads; ++t) {
        setters.emplace_back([this, t] {
            for (int r = 0; r < kRequestsEach; ++r) {
                HttpRequest(
                    server_.Url("/many/t" + std::to_string(t) + "r" + std::to_string(r) + "c"));
            }
        });
    }
    for (std::thread& thread : setters) thread.join();

    const CookieStoreLimits limits;
    const CookieStoreSummary store = SummariseCookieStore();
    // The earlier tests' cookies stay: one of them on another host.
    EXPECT_LE(store.largestHost, limits.perHost);
    EXPECT_GE(store.largestHost, limits.perHostKept);
    // A thread's requests follow one another, so what is kept of each thread's cookies is a run of
    // its latest: behind the oldest request that kept any, every request kept all 50.
    std::map<std::string, int> keptPerRequest;  // "t1r3" -> cookies kept
    for (const std::string& name : store.names) ++keptPerRequest[name.substr(0, name.find('c'))];
    bool anyLastKept = false;
    for (int t = 0; t < kThreads; ++t) {
        bool keeping = false;
        for (int r = 0; r < kRequestsEach; ++r) {
            const std::string request = "t" + std::to_string(t) + "r" + std::to_string(r);
            if (keeping) {
                EXPECT_EQ(keptPerRequest[request], 50) << request;
            }
            keeping = keeping || keptPerRequest[request] > 0;
        }
        anyLastKept = anyLastKept || keeping;
    }
    EXPECT_TRUE(anyLastKept);
}

}  // namespace
}  // namespace qm
