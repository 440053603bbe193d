// The limits of the process-wide cookie store: the ledger on its own, then libcurl's store through
// HttpRequest against a server on 127.0.0.1. Each test runs in a process of its own, so each
// starts with an empty store.
#include "net/cookie_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "net/http_request.h"
#include "support/test_server.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

ListedCookie Listed(std::string_view line) {
    ListedCookie cookie;
    EXPECT_TRUE(ParseListedCookie(line, 1000, cookie)) << line;
    return cookie;
}

ListedCookie HostCookie(const std::string& host, const std::string& name) {
    return Listed(host + "\tFALSE\t/\tFALSE\t0\t" + name + "\tv");
}

std::string NameOf(const ListedCookie& cookie) {
    return cookie.key.substr(cookie.key.rfind('\t') + 1);
}

std::vector<std::string> NamesAt(const std::vector<ListedCookie>& listed,
                                 const std::vector<std::size_t>& indexes) {
    std::vector<std::string> names;
    for (const std::size_t i : indexes) names.push_back(NameOf(listed[i]));
    return names;
}

std::vector<ListedCookie> Without(const std::vector<ListedCookie>& listed,
                                  const std::vector<std::size_t>& evicted) {
    std::vector<ListedCookie> rest;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (std::find(evicted.begin(), evicted.end(), i) == evicted.end())
            rest.push_back(listed[i]);
    }
    return rest;
}

TEST(ListedCookieTest, ReadsLibcurlLinesAndBuildsTheirEvictionLine) {
    struct Case {
        const char* line;
        const char* host;
        const char* key;
        std::size_t bytes;
        bool expired;
        const char* eviction;
    };
    const Case cases[] = {
        {"localhost\tFALSE\t/\tFALSE\t0\tsid\tabc", "localhost", "localhost\tfalse\t/\tsid", 6,
         false, "localhost\tFALSE\t/\tFALSE\t1\tsid\t"},
        {".Example.COM\tTRUE\t/Forum\tTRUE\t999\tSID\t", "example.com",
         "example.com\ttrue\t/forum\tsid", 3, true, ".Example.COM\tTRUE\t/Forum\tTRUE\t1\tSID\t"},
        {"#HttpOnly_a.example.com\tFALSE\t/\tFALSE\t5000\tx\ty\tz", "a.example.com",
         "a.example.com\tfalse\t/\tx", 4, false,
         "#HttpOnly_a.example.com\tFALSE\t/\tFALSE\t1\tx\t"},
    };
    for (const Case& c : cases) {
        const ListedCookie cookie = Listed(c.line);
        EXPECT_EQ(cookie.host, c.host) << c.line;
        EXPECT_EQ(cookie.key, c.key) << c.line;
        EXPECT_EQ(cookie.bytes, c.bytes) << c.line;
        EXPECT_EQ(cookie.expired, c.expired) << c.line;
        EXPECT_EQ(EvictionLine(cookie), c.eviction) << c.line;
    }
    ListedCookie cookie;
    for (const char* bad :
         {"", "localhost\tFALSE\t/\tFALSE\t0", "h\tFALSE\t/\tFALSE\tsoon\tn\tv"}) {
        EXPECT_FALSE(ParseListedCookie(bad, 1000, cookie)) << bad;
    }
}

TEST(CookieLedgerTest, ListsTheStoreOnlyWhenAResponseMayPassALimit) {
    CookieLedger ledger({.perHost = 10, .perHostKept = 5, .total = 25, .totalKept = 20});
    EXPECT_FALSE(ledger.NoteResponse("a.example.com", 0));
    EXPECT_FALSE(ledger.NoteResponse("a.example.com", 6));
    // A response from b.example.com may set cookies for example.com, as a.example.com's may.
    EXPECT_TRUE(ledger.NoteResponse("B.Example.com", 5));
    EXPECT_TRUE(ledger.NoteResponse("", 1));  // host unknown

    std::vector<ListedCookie> listed;
    for (int i = 0; i < 8; ++i)
        listed.push_back(HostCookie("a.example.com", "a" + std::to_string(i)));
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    EXPECT_FALSE(ledger.NoteResponse("a.example.com", 2));  // 8 known + 2
    EXPECT_TRUE(ledger.NoteResponse("a.example.com", 1));
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    // Unrelated hosts: only the total bounds them (8 known + 9 + 8 = 25, then 26).
    EXPECT_FALSE(ledger.NoteResponse("c.one", 9));
    EXPECT_FALSE(ledger.NoteResponse("d.two", 8));
    EXPECT_TRUE(ledger.NoteResponse("e.three", 1));

    // An eviction that did not happen: the next response with cookies lists the store again,
    // however far below the limits the ledger counts, and a listing ends that.
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    ledger.ListAtNextResponse();
    EXPECT_FALSE(ledger.NoteResponse("a.example.com", 0));
    EXPECT_TRUE(ledger.NoteResponse("a.example.com", 1));
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    EXPECT_FALSE(ledger.NoteResponse("a.example.com", 1));
}

TEST(CookieLedgerTest, EvictsTheOldestOfAHostThenOfTheStore) {
    CookieLedger ledger({.perHost = 10, .perHostKept = 6, .total = 20, .totalKept = 15});
    std::vector<ListedCookie> listed;
    auto setCookies = [&](const std::string& host, const std::string& prefix, int count) {
        ledger.NoteResponse(host, count);
        for (int i = 0; i < count; ++i) {
            listed.push_back(HostCookie(host, prefix + std::to_string(i)));
        }
    };

    // Eight of a.test, then three more: eleven, over ten, so the five oldest go.
    setCookies("a.test", "a", 8);
    ASSERT_TRUE(ledger.Reconcile(listed).empty());
    setCookies("a.test", "b", 3);
    std::vector<std::size_t> evicted = ledger.Reconcile(listed);
    EXPECT_EQ(NamesAt(listed, evicted), (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
    listed = Without(listed, evicted);

    // a5 is set again (a replaced cookie keeps its age, wherever it is listed); nine of c.test,
    // then nine of d.test listed first, as libcurl may list another host first: 6 + 9 + 9 = 24
    // over 20, so the store keeps its newest 15 and the nine oldest go, oldest first.
    ledger.NoteResponse("a.test", 1);
    std::rotate(listed.begin(), listed.begin() + 1, listed.end());
    setCookies("c.test", "c", 9);
    ledger.NoteResponse("d.test", 9);
    for (int i = 8; i >= 0; --i)
        listed.insert(listed.begin(), HostCookie("d.test", "d" + std::to_string(i)));
    evicted = ledger.Reconcile(listed);
    EXPECT_EQ(NamesAt(listed, evicted),
              (std::vector<std::string>{"a5", "a6", "a7", "b0", "b1", "b2", "c0", "c1", "c2"}));

    // Expired cookies are not counted, and nothing more goes while the store is within limits.
    listed = Without(listed, evicted);
    listed.push_back(Listed("e.test\tFALSE\t/\tFALSE\t999\tgone\tv"));
    EXPECT_FALSE(ledger.NoteResponse("d.test", 1));
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
}

// "/set/PREFIX/COUNT/BYTES" sets PREFIX0..PREFIX(COUNT-1), each with a value of BYTES bytes;
// "/echo" answers with the Cookie line it received.
RawAnswer CookieSite(const std::string& request) {
    const std::string target = test::RequestTarget(request);
    if (!target.starts_with("/set/")) {
        return {test::OkResponse(test::RequestHeaderValue(request, "Cookie"))};
    }
    const std::vector<Text> parts = SplitText(target.substr(5), "/");
    const int count = std::stoi(parts.at(1));
    const std::string value(std::stoul(parts.at(2)), 'v');
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back("Set-Cookie: " + parts[0] + std::to_string(i) + "=" + value + "; Path=/");
    }
    return {test::OkResponse("set", lines)};
}

std::set<std::string> CookieNames(const Bytes& echo) {
    std::set<std::string> names;
    for (const Text& entry : SplitText(std::string(echo.begin(), echo.end()), "; ")) {
        if (!entry.empty()) names.insert(entry.substr(0, entry.find('=')));
    }
    return names;
}

std::set<std::string> Names(const std::string& prefix, int from, int to) {
    std::set<std::string> names;
    for (int i = from; i < to; ++i) names.insert(prefix + std::to_string(i));
    return names;
}

// Each test starts from an empty process-wide store with the program's limits, also when the
// tests share one process.
class StoreLimitsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(EmptyCookieStore());
        SetCookieStoreLimits({});
    }

    std::string Url(std::string_view host, std::string_view path) const {
        return "http://" + std::string(host) + ":" + std::to_string(server_.Port()) +
               std::string(path);
    }

    RawHttpServer server_{CookieSite};
};

// libcurl's own limits, which the store relies on: a cookie's name and value together at most
// 4,096 bytes, at most 50 cookies taken from one response.
TEST_F(StoreLimitsTest, LibcurlRefusesOverLargeCookiesAndKeepsFiftyOfAResponse) {
    HttpRequest(Url("127.0.0.1", "/set/fits/1/4091"));   // "fits0" + 4,091 bytes = 4,096
    HttpRequest(Url("127.0.0.1", "/set/large/1/4092"));  // "large0" + 4,092 bytes = 4,098
    HttpRequest(Url("127.0.0.1", "/set/many/60/1"));
    const std::set<std::string> names = CookieNames(HttpRequest(Url("127.0.0.1", "/echo")));
    EXPECT_TRUE(names.contains("fits0"));
    EXPECT_FALSE(names.contains("large0"));
    std::set<std::string> expected = Names("many", 0, 50);
    expected.insert("fits0");
    EXPECT_EQ(names, expected);
    const CookieStoreSummary summary = SummariseCookieStore();
    EXPECT_EQ(summary.cookies, 51u);
    EXPECT_EQ(summary.bytes, 4096u + 10 * 6 + 40 * 7);  // many0..many9, many10..many49
}

// A host over 180 keeps its newest 150; the cookies libcurl then sends are those.
TEST_F(StoreLimitsTest, AHostKeepsItsNewestCookies) {
    for (const char* prefix : {"a", "b", "c", "d"}) {
        HttpRequest(Url("localhost", "/set/" + std::string(prefix) + "/50/1"));
    }
    std::set<std::string> expected = Names("b", 0, 50);
    expected.merge(Names("c", 0, 50));
    expected.merge(Names("d", 0, 50));
    EXPECT_EQ(CookieNames(HttpRequest(Url("localhost", "/echo"))), expected);
    const CookieStoreSummary summary = SummariseCookieStore();
    EXPECT_EQ(summary.cookies, 150u);
    EXPECT_EQ(summary.largestHost, 150u);
}

// The whole store over its limit keeps its newest cookies, whichever host they belong to.
TEST_F(StoreLimitsTest, TheStoreKeepsItsNewestCookiesAcrossHosts) {
    SetCookieStoreLimits({.perHost = 180, .perHostKept = 150, .total = 100, .totalKept = 80});
    HttpRequest(Url("localhost", "/set/l/50/1"));
    HttpRequest(Url("127.0.0.1", "/set/i/30/1"));
    HttpRequest(Url("localhost", "/set/m/30/1"));
    // 110 cookies: the 30 oldest go, all of them localhost's first ones.
    EXPECT_EQ(CookieNames(HttpRequest(Url("127.0.0.1", "/echo"))), Names("i", 0, 30));
    std::set<std::string> expected = Names("l", 30, 50);
    expected.merge(Names("m", 0, 30));
    EXPECT_EQ(CookieNames(HttpRequest(Url("localhost", "/echo"))), expected);
    EXPECT_EQ(SummariseCookieStore().cookies, 80u);
}

// Cookies the caller carries are its own text: no store limit shortens them, and the store is
// not touched.
TEST_F(StoreLimitsTest, CallerCookiesAreUnbounded) {
    SetCookieStoreLimits({.perHost = 10, .perHostKept = 5, .total = 20, .totalKept = 10});
    Text jar = "mine=1";
    for (const char* prefix : {"a", "b", "c", "d"}) {
        HttpRequest(Url("127.0.0.1", "/set/" + std::string(prefix) + "/50/1"), {.cookies = &jar});
    }
    const std::vector<Text> entries = SplitText(jar, "; ");
    EXPECT_EQ(entries.size(), 201u);
    EXPECT_EQ(entries.back(), "mine=1");
    EXPECT_EQ(SummariseCookieStore().cookies, 0u);
}

}  // namespace
}  // namespace qm
