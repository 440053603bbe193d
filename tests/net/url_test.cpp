// Address parts: the worked tables.
#include "net/url.h"

#include <gtest/gtest.h>

#include <climits>

namespace qm {
namespace {

// One row of the address tables: an address and what UrlHost, UrlPort and UrlPath must give for
// it. The parameterised test runs each row through the same five checks, so a new row fills all
// six fields in this order.
struct AddressCase {
    const char* address;
    const char* host;
    const char* hostWithPort;
    const char* domain;
    std::int32_t port;
    const char* path;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase. The std::string makes a failure show the address without a pointer value.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.address));
}

class AddressPartsTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressPartsTest, GivesHostPortAndPath) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(UrlHost(c.address), c.host);
    EXPECT_EQ(UrlHost(c.address, {.keepPort = true}), c.hostWithPort);
    EXPECT_EQ(UrlHost(c.address, {.domainOnly = true}), c.domain);
    EXPECT_EQ(UrlPort(c.address), c.port);
    EXPECT_EQ(UrlPath(c.address), c.path);
}

// Without a written port the scheme decides: 443 for https, otherwise 80, even for the empty
// address. A "?" does not end the host, so in the last row the query stays with the host and the
// path is "/".
INSTANTIATE_TEST_SUITE_P(
    WorkedTable, AddressPartsTest,
    testing::Values(AddressCase{"HTTP://A.B.C:88/x/Y?z=1", "a.b.c", "a.b.c:88", "b.c", 88,
                                "/x/Y?z=1"},
                    AddressCase{"a.b.c/x", "a.b.c", "a.b.c", "b.c", 80, "/x"},
                    AddressCase{"https://a.b.c", "a.b.c", "a.b.c", "b.c", 443, "/"},
                    AddressCase{"HTTPS://A.B.C:444", "a.b.c", "a.b.c:444", "b.c", 444, "/"},
                    AddressCase{"a.b.c:81", "a.b.c", "a.b.c:81", "b.c", 81, "/"},
                    AddressCase{"w.x.a.b.c/p", "w.x.a.b.c", "w.x.a.b.c", "b.c", 80, "/p"},
                    AddressCase{"", "", "", "", 80, "/"},
                    AddressCase{"a.b.c?x=1", "a.b.c?x=1", "a.b.c?x=1", "b.c?x=1", 80, "/"}));

INSTANTIATE_TEST_SUITE_P(
    OddAddresses, AddressPartsTest,
    testing::Values(
        // A colon without digits gives port 0.
        AddressCase{"http://a.b.c:/x", "a.b.c", "a.b.c:", "b.c", 0, "/x"},
        // "http://" counts wherever it stands; the part in front of it is dropped.
        AddressCase{"see http://a.b/x", "a.b", "a.b", "a.b", 80, "/x"},
        // The path keeps the caller's letter case and everything behind the first "/".
        AddressCase{"A.B.C/Q?Name=V/W", "a.b.c", "a.b.c", "b.c", 80, "/Q?Name=V/W"}));

// A levelCount of n keeps the last n + 2 labels, or n + 1 with domainOnly, up to all the labels
// there are.
struct LevelCase {
    int levelCount;
    const char* host;
    const char* domain;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << "levelCount " << c.levelCount; }

class HostLevelsTest : public testing::TestWithParam<LevelCase> {};

TEST_P(HostLevelsTest, KeepsTheLastLabels) {
    const LevelCase& c = GetParam();
    for (const char* address : {"w.x.a.b.c/p", "http://w.x.a.b.c:8080/p", "https://w.x.a.b.c/p"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(UrlHost(address, {.levelCount = c.levelCount}), c.host);
        EXPECT_EQ(UrlHost(address, {.domainOnly = true, .levelCount = c.levelCount}), c.domain);
    }
}

// The host has five labels, so 3 already keeps it whole, while the domain needs 4. A negative
// count acts as 0, and INT_MAX keeps everything.
INSTANTIATE_TEST_SUITE_P(WorkedTable, HostLevelsTest,
                         testing::Values(LevelCase{0, "b.c", "c"}, LevelCase{1, "a.b.c", "b.c"},
                                         LevelCase{2, "x.a.b.c", "a.b.c"},
                                         LevelCase{3, "w.x.a.b.c", "x.a.b.c"},
                                         LevelCase{4, "w.x.a.b.c", "w.x.a.b.c"},
                                         LevelCase{-3, "b.c", "c"},
                                         LevelCase{INT_MAX, "w.x.a.b.c", "w.x.a.b.c"}));

TEST(HostLevelsTest, KeepsThePortOnlyWhenAsked) {
    EXPECT_EQ(UrlHost("HTTP://W.X.A.B.C:8080/p", {.keepPort = true, .levelCount = 1}),
              "a.b.c:8080");
    EXPECT_EQ(UrlHost("a.b.c", {.levelCount = 0}), "b.c");
    // A host of one label is kept whole; its port goes because keepPort is off.
    EXPECT_EQ(UrlHost("localhost:81", {.levelCount = 0}), "localhost");
}

}  // namespace
}  // namespace qm
