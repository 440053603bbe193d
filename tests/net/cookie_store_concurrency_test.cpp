// The process-wide cookie store: shared by every request that leaves `cookies` out, from any
// thread, and neither read nor written by a request that carries its own cookies.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "net/http_request.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::LocalHttpServer;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::set<std::string> CookieSet(const std::string& cookieLine) {
    std::set<std::string> cookies;
    for (const Text& entry : SplitText(cookieLine, "; ")) cookies.insert(entry);
    return cookies;
}

class CookieStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        server_.Routes().Get("/set", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", req.get_param_value("c") + "; Path=/");
            res.set_content("set", "text/plain");
        });
        server_.Routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        server_.Start();
    }
    // Through the name "localhost": the store keeps cookies per host name, whatever the port,
    // so tests that expect an exact cookie line use a host of their own.
    std::string ViaLocalhost(std::string_view path) const {
        return "http://localhost:" + std::to_string(server_.Port()) + std::string(path);
    }

    LocalHttpServer server_;
};

TEST_F(CookieStoreTest, ThreadsShareOneStore) {
    constexpr int kThreads = 8;
    constexpr int kCookiesEach = 5;
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kCookiesEach; ++i) {
            expected.insert("t" + std::to_string(t) + "c" + std::to_string(i) + "=v");
        }
    }

    std::vector<std::thread> setters;
    for (int t = 0; t < kThreads; ++t) {
        setters.emplace_back([&, t] {
            for (int i = 0; i < kCookiesEach; ++i) {
                HttpRequest(
                    server_.Url("/set?c=t" + std::to_string(t) + "c" + std::to_string(i) + "%3Dv"));
            }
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
    HttpRequest(ViaLocalhost("/set?c=stored%3D1"));
    ASSERT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"))), "stored=1");

    Text jar = "mine=1";
    EXPECT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"), {.cookies = &jar})), "mine=1");
    HttpRequest(ViaLocalhost("/set?c=private%3D2"), {.cookies = &jar});
    EXPECT_EQ(jar, "private=2; mine=1");

    Text empty;
    EXPECT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"), {.cookies = &empty})), "");
    EXPECT_EQ(AsString(HttpRequest(ViaLocalhost("/echo"))), "stored=1");
}

}  // namespace
}  // namespace qm
