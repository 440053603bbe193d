// Harvest jobs run at the same time, each with its own RegexObject; copies of one object may be
// read on different threads. Both must give the single-threaded results.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "regex/regex_object.h"
#include "text/codepage.h"

namespace qm {
namespace {

Text Page(int seed) {
    std::u16string page;
    for (int i = 0; i < 200; ++i) {
        page += u"\u8054\u7cfb";
        page += u"user" + std::u16string(1, static_cast<char16_t>(u'a' + (seed + i) % 26)) +
                u"@example.com\u6216QQ" + std::u16string(1, static_cast<char16_t>(u'1' + i % 9)) +
                u"2345678 (a+)+b ";
    }
    return FromUtf16(page);
}

std::vector<Text> MatchesWithPositions(std::string_view pattern, const Text& page) {
    RegexObject r;
    r.Create(pattern, page);
    std::vector<Text> out;
    for (int i = 1; i <= r.GetMatchCount(); ++i) {
        int position = 0;
        out.push_back(r.GetMatchText(i, &position) + "@" + std::to_string(position));
    }
    return out;
}

// Copies of one object made with pattern search at once: copy t over pages[t], rounds times on a
// thread of its own. Returns, per copy, describe(copy, i) for each match i of its last search.
template <typename Describe>
std::vector<std::vector<Text>> SearchOnCopiesAtOnce(std::string_view pattern,
                                                    const std::vector<Text>& pages, int rounds,
                                                    Describe describe) {
    RegexObject original;
    EXPECT_TRUE(original.Create(pattern, "x"));
    std::vector<RegexObject> copies(pages.size(), original);
    std::vector<std::vector<Text>> got(copies.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < copies.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                copies[t].Create(pattern, pages[t]);
                got[t].clear();
                for (int i = 1; i <= copies[t].GetMatchCount(); ++i) {
                    got[t].push_back(describe(copies[t], i));
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    return got;
}

TEST(RegexObjectConcurrency, JobsOnTheirOwnThreadsMatchAlone) {
    constexpr int kThreads = 4;
    std::vector<Text> pages;
    std::vector<std::vector<Text>> expected;
    for (int t = 0; t < kThreads; ++t) {
        pages.push_back(Page(t));
        expected.push_back(MatchesWithPositions(t % 2 ? kQqPattern : kEmailPattern, pages.back()));
        ASSERT_EQ(expected.back().size(), 200u);
    }
    std::vector<std::vector<Text>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                got[t] = MatchesWithPositions(t % 2 ? kQqPattern : kEmailPattern, pages[t]);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expected[t]);
}

TEST(RegexObjectConcurrency, CopiesAreReadOnTheirOwnThreads) {
    RegexObject original;
    ASSERT_TRUE(original.Create(kEmailPattern, Page(7)));
    const std::vector<Text> expected = [&] {
        std::vector<Text> out;
        for (int i = 1; i <= original.GetMatchCount(); ++i) out.push_back(original.GetMatchText(i));
        return out;
    }();
    std::vector<RegexObject> copies(4, original);
    std::vector<std::vector<Text>> got(copies.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < copies.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 1; i <= copies[t].GetMatchCount(); ++i) {
                int position = 0;
                got[t].push_back(copies[t].GetMatchText(i, &position));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
}

// Copies share the compiled pattern, so Creates on copies with the same pattern search with one
// pattern on several threads at once, here over a pathological stretch that RE2 finishes.
TEST(RegexObjectConcurrency, CopiesSearchWithTheSharedPatternAtOnce) {
    std::string page = "first@example.com ";
    for (int i = 0; i < 20000; ++i) page += "a.";
    page += "@";
    for (int i = 0; i < 20000; ++i) page += ".a";
    page += " last@example.org";
    const auto got =
        SearchOnCopiesAtOnce(kEmailPattern, std::vector<Text>(4, page), 3,
                             [](const RegexObject& copy, int i) { return copy.GetMatchText(i); });
    for (const auto& g : got)
        EXPECT_EQ(g, (std::vector<Text>{"first@example.com", "last@example.org"}));
}

// A pattern PCRE2 serves, on a page where PCRE2 gives up the start of a long match at its JIT stack
// limit: our own matcher, compiled when a search first needs it, searches the page again. Copies
// that share the pattern need it at the same moment; each finds the given-up match.
TEST(RegexObjectConcurrency, CopiesNeedTheSharedFallbackMatcherAtOnce) {
    constexpr std::string_view kPattern = "\\b(?:a|b)*c";
    const Text page = "x " + Text(100'000, 'a') + "c ab c";
    // Each match as its position and length.
    const auto got = SearchOnCopiesAtOnce(
        kPattern, std::vector<Text>(4, page), 1, [](const RegexObject& copy, int i) {
            int position = 0;
            const Text match = copy.GetMatchText(i, &position);
            return std::to_string(position) + "+" + std::to_string(match.size());
        });
    for (const auto& g : got) EXPECT_EQ(g, (std::vector<std::string>{"2+100001", "100007+1"}));
}

// A pattern that our own matcher serves (a group that an iteration may leave out): copies
// search with the one shared program at once, each with its own state.
TEST(RegexObjectConcurrency, CopiesSearchWithASharedOwnMatcherProgramAtOnce) {
    constexpr const char* kOwnPattern = "(?:(\\w)|[-.])+@(\\w+|\\.)*";
    std::vector<Text> pages;
    std::vector<std::vector<Text>> expected;
    for (int t = 0; t < 4; ++t) {
        pages.push_back(Page(t));
        expected.push_back(MatchesWithPositions(kOwnPattern, pages.back()));
        ASSERT_EQ(expected.back().size(), 200u);
    }
    const auto got =
        SearchOnCopiesAtOnce(kOwnPattern, pages, 5, [](const RegexObject& copy, int i) {
            int position = 0;
            return copy.GetMatchText(i, &position) + "@" + std::to_string(position);
        });
    for (std::size_t t = 0; t < pages.size(); ++t) EXPECT_EQ(got[t], expected[t]);
}

}  // namespace
}  // namespace qm
