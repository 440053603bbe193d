// Cookie texts: collecting a response's pairs and merging them into the caller's text.
#include "net/cookies.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct CollectCase {
    const char* name;
    Text headers;
    const char* expected;
};

void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

class CollectResponseCookiesTest : public testing::TestWithParam<CollectCase> {};

TEST_P(CollectResponseCookiesTest, GivesTheFirstPairOfEverySetCookieLine) {
    EXPECT_EQ(CollectResponseCookies(GetParam().headers), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CollectResponseCookiesTest,
    testing::Values(
        CollectCase{"AttributesThenPlain",
                    "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nX: y\r\n"
                    "Set-Cookie:  b=2 \r\n\r\n",
                    "a=1; b=2"},
        CollectCase{"NoSetCookie", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        CollectCase{"BlankHeaders", Text(5000, ' '), ""}, CollectCase{"Empty", "", ""},
        // Only the rewritten spelling counts.
        CollectCase{"OtherCaseNotRewritten", "set-cookie: a=1\r\n", ""},
        // "Set-Cookie" and ";" on a line without "Set-Cookie:" before the ";": an empty entry.
        CollectCase{"EmptyEntry",
                    "Set-Cookie: a=1; path=/\r\nX-Set-Cookie-Note; see\r\nSet-Cookie: b=2\r\n",
                    "a=1; ; b=2"},
        // Without a ";" every "Set-Cookie:" on the line goes, in any letter case.
        CollectCase{"PlainLineCaseIgnored", "Set-Cookie: SET-COOKIE:c=3\r\n", "c=3"}),
    [](const auto& info) { return info.param.name; });

struct MergeCase {
    const char* cookies;
    const char* newCookies;
    const char* merged;
    const char* newAfter;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.cookies)) << " + "
        << testing::PrintToString(std::string(c.newCookies));
}

class MergeCookiesTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, PutsNewCookiesFirstAndDropsDeletedOnes) {
    const MergeCase& c = GetParam();
    Text cookies = c.cookies;
    Text newCookies = c.newCookies;
    const Text result = MergeCookies(cookies, newCookies);
    EXPECT_EQ(result, c.merged);
    EXPECT_EQ(cookies, c.merged);
    EXPECT_EQ(newCookies, c.newAfter);
}

INSTANTIATE_TEST_SUITE_P(WorkedTable, MergeCookiesTest,
                         testing::Values(MergeCase{"a=1; b=2; c=3", "b=5; c=deleted; d=4",
                                                   "b=5; d=4; a=1", "b=5;c=deleted;d=4"},
                                         MergeCase{"", "", "", ""},
                                         MergeCase{"a=1; a=2", "", "a=1", ""},
                                         MergeCase{"x=1", "y=2; y=2", "y=2; x=1", "y=2;y=2"},
                                         MergeCase{"a = 1; b=2", "a=9", "a=9; b=2", "a=9"}));

INSTANTIATE_TEST_SUITE_P(
    NormalForm, MergeCookiesTest,
    testing::Values(
        // Full-width spaces (A1 A1) go as well; entries are joined by "; ".
        MergeCase{"a=1;\xA1\xA1"
                  "b=2;c=3",
                  "", "a=1; b=2; c=3", ""},
        // A deleted new cookie removes the old one of its name and does not appear itself.
        MergeCase{"s=old; t=1", "s=deleted", "t=1", "s=deleted"},
        // An old entry without "=" is all name.
        MergeCase{"flag; a=1", "flag=2", "flag=2; a=1", "flag=2"}));

TEST(CookieNameTest, IsTheTrimmedPartBeforeTheFirstEquals) {
    EXPECT_EQ(CookieName(" sid =a=b"), "sid");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_EQ(CookieName("=v"), "");
    EXPECT_EQ(CookieName(""), "");
}

}  // namespace
}  // namespace qm
