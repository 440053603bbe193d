// The texts a request is made of: the user agent of a header text, the lines sent from it, and the
// address handed to the transfer.
#include "net/request_text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct AgentCase {
    const char* name;
    const char* extraHeaders;
    std::string_view agent;
};

void PrintTo(const AgentCase& c, std::ostream* os) { *os << c.name; }

class RequestAgentTest : public testing::TestWithParam<AgentCase> {};

TEST_P(RequestAgentTest, TakesTheUserAgentLineOrTheDefault) {
    EXPECT_EQ(RequestAgent(GetParam().extraHeaders), GetParam().agent);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderTexts, RequestAgentTest,
    testing::Values(AgentCase{"None", "", kDefaultAgent},
                    AgentCase{"OtherLinesOnly", "X-A: 1\r\nAccept: text/html", kDefaultAgent},
                    AgentCase{"FollowedByLines", "User-Agent:  Foo/1.0 \r\nX-A: 1", "Foo/1.0"},
                    AgentCase{"AloneWithoutLineBreak", "User-Agent:  Foo/2.0 ", "Foo/2.0"},
                    // The line is the last one: the value behind the first colon of the whole text.
                    AgentCase{"LastOfSeveral", "X-A: 1\r\nUser-Agent: Foo/3",
                              "1\r\nUser-Agent: Foo/3"},
                    AgentCase{"LowerCaseAlone", "user-agent: Foo/4", "Foo/4"},
                    AgentCase{"LowerCaseFirst", "user-agent: Foo/5\r\nX-A: 1", "Foo/5\r\nX-A: 1"},
                    // Full-width spaces are trimmed as well.
                    AgentCase{"FullWidthSpaces",
                              "User-Agent:\xA1\xA1"
                              "Foo/6\xA1\xA1\r\n",
                              "Foo/6"}),
    [](const auto& info) { return info.param.name; });

TEST(HeaderLineValueTest, IsTheTrimmedTextBehindTheFirstColon) {
    EXPECT_EQ(HeaderLineValue("Name:  a: b  "), "a: b");
    EXPECT_EQ(HeaderLineValue("Name:\tv"), "\tv");
    EXPECT_EQ(HeaderLineValue("no colon"), "");
    EXPECT_EQ(HeaderLineValue(":"), "");
}

TEST(HeaderLinesToSendTest, DropsLinesWithABareLineBreak) {
    EXPECT_EQ(HeaderLinesToSend("A: 1\r\nB: 2"), (std::vector<Text>{"A: 1", "B: 2"}));
    EXPECT_EQ(HeaderLinesToSend("A: 1\nX-Forged: 1\r\nB: 2\rC: 3\r\nD: 4"),
              (std::vector<Text>{"D: 4"}));
    EXPECT_EQ(HeaderLinesToSend(Text("A: 1\0X: 2\r\nB: 2", 15)), (std::vector<Text>{"B: 2"}));
    EXPECT_EQ(HeaderLinesToSend("A: 1\r\n\r\nB: 2\r\n"), (std::vector<Text>{"A: 1", "", "B: 2"}));
}

struct UrlCase {
    const char* address;
    const char* url;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.address));
}

class RequestUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(RequestUrlTest, NamesSchemeHostPortAndAnEncodedPath) {
    EXPECT_EQ(RequestUrl(GetParam().address), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RequestUrlTest,
    testing::Values(UrlCase{"HTTP://A.B.C:88/x/Y?z=1&q=%41", "http://a.b.c:88/x/Y?z=1&q=%41"},
                    UrlCase{"a.b.c/x", "http://a.b.c:80/x"},
                    UrlCase{"https://a.b.c", "https://a.b.c:443/"},
                    UrlCase{"HTTPS://A.B.C:444/p", "https://a.b.c:444/p"},
                    UrlCase{"a.b.c:/p", "http://a.b.c/p"},  // port 0: the scheme's own
                    // Bytes that may not stand raw in a request line.
                    UrlCase{"a.b.c/a b\r\nX: y", "http://a.b.c:80/a%20b%0D%0AX:%20y"},
                    UrlCase{"a.b.c/\xB0\xA1?q=\x7F\t", "http://a.b.c:80/%B0%A1?q=%7F%09"},
                    // A host is letters, digits and "-._~"; anything else cannot take effect.
                    UrlCase{"evil@a.b.c/x", "http://evil%40a.b.c:80/x"},
                    UrlCase{"a.b.c?x=1", "http://a.b.c%3Fx%3D1:80/"}, UrlCase{"", "http://:80/"}));

}  // namespace
}  // namespace qm
