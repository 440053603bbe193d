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

// The names of the cookies eviction lines overwrite ("...\tNAME\t"), in their order.
std::vector<std::string> EvictedNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        const auto start = line.rfind('\t', line.size() - 2) + 1;
        names.push_back(line.substr(start, line.size() - 1 - start));
    }
    return names;
}

// The store as libcurl lists it once these lines have evicted their cookies.
std::vector<ListedCookie> Without(const std::vector<ListedCookie>& listed,
                                  const std::vector<std::string>& evictions) {
    const std::vector<std::string> names = EvictedNames(evictions);
    std::vector<ListedCookie> rest;
    for (const ListedCookie& cookie : listed) {
        if (std::find(names.begin(), names.end(), NameOf(cookie)) == names.end())
            rest.push_back(cookie);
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
         "example.com\ttrue\t/Forum\tSID", 3, true, ".example.com\tTRUE\t/Forum\tTRUE\t1\tSID\t"},
        {"#HttpOnly_a.example.com\tFALSE\t/\tFALSE\t5000\tx\ty\tz", "a.example.com",
         "a.example.com\tfalse\t/\tx", 4, false, "a.example.com\tFALSE\t/\tFALSE\t1\tx\t"},
    };
    for (const Case& c : cases) {
        const ListedCookie cookie = Listed(c.line);
        EXPECT_EQ(cookie.host, c.host) << c.line;
        EXPECT_EQ(cookie.key, c.key) << c.line;
        EXPECT_EQ(cookie.bytes, c.bytes) << c.line;
        EXPECT_EQ(cookie.expired, c.expired) << c.line;
        EXPECT_EQ(EvictionLine(cookie.key, cookie.secure), c.eviction) << c.line;
    }
    ListedCookie cookie;
    for (const char* bad :
         {"", "localhost\tFALSE\t/\tFALSE\t0", "h\tFALSE\t/\tFALSE\tsoon\tn\tv"}) {
        EXPECT_FALSE(ParseListedCookie(bad, 1000, cookie)) << bad;
    }
}

// A Set-Cookie line is known by the key libcurl lists its cookie under: the Domain attribute or
// the request's host, the Path attribute or the request path up to its last "/", the name.
TEST(ArrivingCookieTest, ReadsTheKeyLibcurlListsTheCookieUnder) {
    struct Case {
        const char* value;
        const char* host;
        const char* path;
        const char* expectedHost;
        const char* expectedKey;
    };
    const Case cases[] = {
        {" sid=1; Path=/forum; HttpOnly", "Www.Example.com", "/t/p", "www.example.com",
         "www.example.com\tfalse\t/forum\tsid"},
        {" sid = 1 ", "h", "/a/b/c?q=/x", "h", "h\tfalse\t/a/b/\tsid"},
        {"SID=2; domain=.Example.COM;path=/", "a.example.com", "/", "example.com",
         "example.com\ttrue\t/\tSID"},
        {"k=v;Max-Age=0", "h", "", "h", "h\tfalse\t/\tk"},
        {"=v; Path=/", "h", "/", "h", ""},  // no name: counted, not known by a key
        {"k=v", "", "/", "", ""},           // host not known
    };
    for (const Case& c : cases) {
        const ArrivingCookie cookie = ReadSetCookie(c.value, c.host, c.path);
        EXPECT_EQ(cookie.host, c.expectedHost) << c.value;
        EXPECT_EQ(cookie.key, c.expectedKey) << c.value;
    }
    // The key of a cookie as it arrives is the key of the line libcurl lists it with.
    EXPECT_EQ(ReadSetCookie("Sid=1; Path=/Forum", "localhost", "/").key,
              Listed("localhost\tFALSE\t/Forum\tFALSE\t0\tSid\t1").key);
}

ArrivingCookie Arriving(const std::string& host, const std::string& name) {
    return ReadSetCookie(name + "=v; Path=/", host, "/");
}

std::vector<ArrivingCookie> Arrivals(const std::string& host, const std::string& prefix,
                                     int count) {
    std::vector<ArrivingCookie> cookies;
    for (int i = 0; i < count; ++i) cookies.push_back(Arriving(host, prefix + std::to_string(i)));
    return cookies;
}

// The ledger counts cookies as they arrive: a name set again replaces its cookie, and the store
// is to be listed only once a host or the whole store is past its limit by those counts.
TEST(CookieLedgerTest, ListsTheStoreOnlyWhenACountPassesALimit) {
    CookieLedger ledger({.perHost = 10, .perHostKept = 5, .total = 25, .totalKept = 20});
    EXPECT_FALSE(ledger.NoteResponse({}));
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("a.example.com", "a", 6)));
    for (int again = 0; again < 3; ++again) {
        EXPECT_FALSE(ledger.NoteResponse(Arrivals("a.example.com", "a", 6)));  // replaced
    }
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("a.example.com", "b", 4)));  // 10
    EXPECT_TRUE(ledger.NoteResponse({Arriving("A.Example.com", "c")}));    // 11
    EXPECT_TRUE(ledger.NoteResponse({ArrivingCookie{"", ""}}));            // host not known

    std::vector<ListedCookie> listed;
    for (int i = 0; i < 8; ++i) {
        listed.push_back(HostCookie("a.example.com", "a" + std::to_string(i)));
    }
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("a.example.com", "a", 8)));  // listed: replaced
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("a.example.com", "x", 2)));  // 10
    // A Domain attribute counts for that domain, not for the host that set it.
    EXPECT_FALSE(
        ledger.NoteResponse({ReadSetCookie("d=1; Domain=example.com", "a.example.com", "/")}));
    EXPECT_TRUE(ledger.NoteResponse({ReadSetCookie("n=1", "a.example.com", "/")}));  // 11
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    // Unrelated hosts: only the total bounds them (8 listed + 9 + 8 = 25, then 26).
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("c.one", "c", 9)));
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("d.two", "d", 8)));
    EXPECT_TRUE(ledger.NoteResponse(Arrivals("e.three", "e", 1)));

    // An eviction that did not happen: the next response with cookies lists the store again,
    // however far below the limits the ledger counts, and a listing ends that.
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    ledger.ListAtNextResponse();
    EXPECT_TRUE(ledger.NoteResponse(Arrivals("a.example.com", "a", 1)));
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
    EXPECT_FALSE(ledger.NoteResponse(Arrivals("a.example.com", "a", 1)));
}

TEST(CookieLedgerTest, EvictsTheOldestOfAHostThenOfTheStore) {
    CookieLedger ledger({.perHost = 10, .perHostKept = 6, .total = 20, .totalKept = 15});
    std::vector<ListedCookie> listed;
    auto setCookies = [&](const std::string& host, const std::string& prefix, int count) {
        ledger.NoteResponse(Arrivals(host, prefix, count));
        for (int i = 0; i < count; ++i) {
            listed.push_back(HostCookie(host, prefix + std::to_string(i)));
        }
    };

    // Eight of a.test, then three more: eleven, over ten, so the five oldest go.
    setCookies("a.test", "a", 8);
    ASSERT_TRUE(ledger.Reconcile(listed).empty());
    setCookies("a.test", "b", 3);
    std::vector<std::string> evicted = ledger.Reconcile(listed);
    EXPECT_EQ(EvictedNames(evicted), (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
    listed = Without(listed, evicted);

    // a5 is set again (a replaced cookie keeps its age, wherever it is listed); nine of c.test,
    // then nine of d.test listed first, as libcurl may list another host first: 6 + 9 + 9 = 24
    // over 20, so the store keeps its newest 15 and the nine oldest go, oldest first.
    ledger.NoteResponse({Arriving("a.test", "a5")});
    std::rotate(listed.begin(), listed.begin() + 1, listed.end());
    setCookies("c.test", "c", 9);
    ledger.NoteResponse(Arrivals("d.test", "d", 9));
    for (int i = 8; i >= 0; --i)
        listed.insert(listed.begin(), HostCookie("d.test", "d" + std::to_string(i)));
    evicted = ledger.Reconcile(listed);
    EXPECT_EQ(EvictedNames(evicted),
              (std::vector<std::string>{"a5", "a6", "a7", "b0", "b1", "b2", "c0", "c1", "c2"}));

    // Expired cookies are not counted, and nothing more goes while the store is within limits.
    listed = Without(listed, evicted);
    listed.push_back(Listed("e.test\tFALSE\t/\tFALSE\t999\tgone\tv"));
    EXPECT_FALSE(ledger.NoteResponse({Arriving("d.test", "d9")}));
    EXPECT_TRUE(ledger.Reconcile(listed).empty());
}

// Once a listing has held every cookie that arrived since the one before, and none it evicted,
// the ledger evicts from its counts alone; a listing that shows it wrong, a line it cannot name,
// or eight evictions in a row have the store listed again.
TEST(CookieLedgerTest, EvictsFromItsCountsOnceAListingProvesThem) {
    CookieLedger ledger({.perHost = 10, .perHostKept = 5, .total = 100, .totalKept = 90});
    std::vector<ListedCookie> listed;
    int next = 0;
    // One response of `count` new cookies of a.test, which libcurl stores too.
    auto newCookies = [&](int count) {
        std::vector<ArrivingCookie> cookies;
        for (int i = 0; i < count; ++i, ++next) {
            cookies.push_back(Arriving("a.test", "n" + std::to_string(next)));
            listed.push_back(HostCookie("a.test", "n" + std::to_string(next)));
        }
        return ledger.NoteResponse(cookies);
    };

    EXPECT_FALSE(newCookies(8));
    EXPECT_TRUE(newCookies(3));
    EXPECT_TRUE(ledger.NeedsListing());  // nothing proven yet
    std::vector<std::string> evicted = ledger.Reconcile(listed);
    EXPECT_EQ(EvictedNames(evicted),
              (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4", "n5"}));
    listed = Without(listed, evicted);
    for (int round = 0; round < 8; ++round) {
        EXPECT_TRUE(newCookies(6)) << round;  // 5 + 6
        EXPECT_FALSE(ledger.NeedsListing()) << round;
        evicted = ledger.EvictByCounts();
        const int oldest = 6 + 6 * round;
        EXPECT_EQ(EvictedNames(evicted).front(), "n" + std::to_string(oldest)) << round;
        EXPECT_EQ(evicted.size(), 6u) << round;
        listed = Without(listed, evicted);
    }
    EXPECT_TRUE(newCookies(6));
    EXPECT_TRUE(ledger.NeedsListing());  // eight evictions without a listing
    listed = Without(listed, ledger.Reconcile(listed));
    EXPECT_EQ(listed.size(), 5u);

    // libcurl refused one of the cookies: the next listing (here one of those eight) disproves
    // the counts, and the eviction after it lists the store again.
    EXPECT_TRUE(newCookies(6));
    listed.pop_back();
    EXPECT_FALSE(ledger.NeedsListing());
    listed = Without(listed, ledger.EvictByCounts());
    listed = Without(listed, ledger.Reconcile(listed));  // 4 left
    EXPECT_TRUE(newCookies(7));
    EXPECT_TRUE(ledger.NeedsListing());
    listed = Without(listed, ledger.Reconcile(listed));

    // An eviction that did not take (libcurl kept the cookies) is seen at the next listing.
    EXPECT_TRUE(newCookies(6));
    EXPECT_FALSE(ledger.NeedsListing());
    ledger.EvictByCounts();
    listed = Without(listed, ledger.Reconcile(listed));
    EXPECT_TRUE(newCookies(6));
    EXPECT_TRUE(ledger.NeedsListing());
    listed = Without(listed, ledger.Reconcile(listed));

    // An eviction libcurl refused: the next response has the store listed.
    ledger.ListAtNextResponse();
    EXPECT_TRUE(ledger.NoteResponse({}));
    EXPECT_TRUE(ledger.NeedsListing());
    listed = Without(listed, ledger.Reconcile(listed));

    // A line without a name.
    EXPECT_TRUE(newCookies(6));
    EXPECT_FALSE(ledger.NeedsListing());
    listed = Without(listed, ledger.EvictByCounts());
    EXPECT_FALSE(ledger.NoteResponse({ReadSetCookie("=v", "a.test", "/")}));
    EXPECT_TRUE(newCookies(6));
    EXPECT_TRUE(ledger.NeedsListing());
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

// A host over 180 keeps its newest 80; the cookies libcurl then sends are those.
TEST_F(StoreLimitsTest, AHostKeepsItsNewestCookies) {
    for (const char* prefix : {"a", "b", "c", "d"}) {
        HttpRequest(Url("localhost", "/set/" + std::string(prefix) + "/50/1"));
    }
    std::set<std::string> expected = Names("c", 20, 50);
    expected.merge(Names("d", 0, 50));
    EXPECT_EQ(CookieNames(HttpRequest(Url("localhost", "/echo"))), expected);
    const CookieStoreSummary summary = SummariseCookieStore();
    EXPECT_EQ(summary.cookies, 80u);
    EXPECT_EQ(summary.largestHost, 80u);
}

// The store is listed only at an eviction its counts call for, and only until a listing has
// proven them: pages that set the names a host has again cost nothing, before or after a
// listing; pages of 50 new names cost an eviction in three, the first of them a listing, and each
// leaves the store within its limits.
TEST_F(StoreLimitsTest, IsListedOnlyWhenAnEvictionIsDue) {
    const CookieStoreLimits limits{
        .perHost = 180, .perHostKept = 80, .total = 3000, .totalKept = 2700};
    SetCookieStoreLimits(limits);
    const std::size_t start = CookieStoreListings();
    for (int page = 0; page < 12; ++page) HttpRequest(Url("localhost", "/set/same/50/1"));
    EXPECT_EQ(CookieStoreListings() - start, 0u);
    // 100, 150, 200: listed, 80 kept; 130, 180, 230: 80 kept; ... twelve pages, four evictions.
    for (int page = 0; page < 12; ++page) {
        HttpRequest(Url("localhost", "/set/n" + std::to_string(page) + "x/50/1"));
        const std::size_t expected =
            page < 2 ? 100 + 50 * page : std::vector<std::size_t>{80, 130, 180}[(page - 2) % 3];
        ASSERT_EQ(SummariseCookieStore().cookies, expected) << page;
    }
    EXPECT_EQ(CookieStoreListings() - start, 1u);
    for (int again = 0; again < 6; ++again) HttpRequest(Url("localhost", "/set/n11x/50/1"));
    EXPECT_EQ(CookieStoreListings() - start, 1u);
    EXPECT_EQ(SummariseCookieStore().cookies, limits.perHostKept);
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
