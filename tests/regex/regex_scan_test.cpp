// The matcher's two ways of searching (runs of the pattern's characters only, and the plain
// ECMAScript loop) must find the same matches; limits skip start positions without losing the
// matches after them; the time budget stops the work and keeps what was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "regex/pcre_search.h"
#include "reserved_memory.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

const std::u16string kEmail = PatternUnits(kEmailPattern);
const std::u16string kQq = PatternUnits(kQqPattern);

std::vector<std::int32_t> Find(const CompiledPattern& p, std::u16string_view subject, bool useRuns,
                               bool global = true) {
    return FindMatches(p, subject, {.global = global, .useRuns = useRuns}).offsets;
}

const std::u16string_view kScanPatterns[] = {
    kEmail,
    kQq,
    u"[a-z]+",
    u"\\d{3}",
    u"a|bc",
    u"(a)(b)?c",
    u"x+?y",
    u"[^\\s]+",
    u"\u4e2d\u6587+",
    u"(?:ab)+",
    u"k",
    u"[^a-z]{2,}",
    u"(a|ab)(c|bcd)(d*)",
    u"\\d{70,}",
    u"[0-9a-f]{8}",
    u"[a-z]+\\d{3,}",
};

const std::u16string_view kScanSubjects[] = {
    u"",
    u"plain text with no match at all",
    u"\u8054\u7cfbabc@def.com\u6216qq123456789012345\u3002",
    u"a.b-c+d@e-f.g.h x@y.z",
    u"0001234 98765 12345678901234 1",
    u"abcbcd xxy y abd ABC KK k \u212a",
    u"\u4e2d\u6587\u6587\u6587 \u4e2d\u4e2d\u6587",
    u"@@@...---+++ @a.b",
    // Digit stretches longer than one 64-unit block, on both sides of a block boundary.
    u"x1234567890123456789012345678901234567890123456789012345678901234567890123\u4e2d"
    u"12345678901234567890123456789012345678901234567890123456789012345678901234567890ab",
    u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1234 deadbeef00 abc123",
};

TEST(RegexScan, RunsFindWhatThePlainLoopFinds) {
    for (bool ignoreCase : {false, true}) {
        for (std::u16string_view pattern : kScanPatterns) {
            auto p = CompiledPattern::Compile(pattern, ignoreCase, true);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->ScansRuns());
            for (std::u16string_view subject : kScanSubjects) {
                EXPECT_EQ(Find(*p, subject, true), Find(*p, subject, false));
                EXPECT_EQ(Find(*p, subject, true, false), Find(*p, subject, false, false));
            }
        }
    }
}

TEST(RegexScan, RunsAgreeWithThePlainLoopOnRandomText) {
    // Text made of the pieces that matter to the harvest patterns: word characters, the
    // separators of addresses, digits, Chinese characters and spaces.
    const std::u16string_view pieces[] = {u"a",      u"Z",      u"_",  u"0",     u"1", u"7",
                                          u"9",      u".",      u"-",  u"+",     u"@", u" ",
                                          u"\u4e2d", u"\u3002", u"\n", u"\u212a"};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Lengths across several 64-unit blocks, so stretches cross block boundaries.
    std::uniform_int_distribution<int> length(0, 400);
    for (std::u16string_view pattern : kScanPatterns) {
        auto p = CompiledPattern::Compile(pattern, true, true);
        ASSERT_NE(p, nullptr);
        for (int round = 0; round < 200; ++round) {
            std::u16string subject;
            for (int n = length(rng); n > 0; --n) subject += pieces[pick(rng)];
            ASSERT_EQ(Find(*p, subject, true), Find(*p, subject, false));
        }
    }
}

TEST(RegexScan, LookingAroundOrMatchingEmptyUsesThePlainLoop) {
    for (std::u16string_view pattern : {u"\\bab", u"^a", u"a*", u"(a)\\1", u"a(?=b)"}) {
        auto p = CompiledPattern::Compile(pattern, false, true);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->ScansRuns());
    }
}

// A run of a's sends (a+)+b into exponential backtracking at its first start position: PCRE2 hits
// its match limit there, our own matcher goes on from the last match and reaches its step limit at
// the same position. The search ends there, incomplete, with the match before. Searching runs never
// looks at the run of a's (it holds no b), so that search is complete.
TEST(RegexScan, AStartPositionCutByALimitEndsTheSearch) {
    std::u16string subject = u"ab " + std::u16string(30, u'a') + u" ab";
    auto p = CompiledPattern::Compile(u"(a+)+b", false, true);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->UsesOwnMatcher());
    const MatchList plain = FindMatches(*p, subject, {.useRuns = false, .stepLimit = 200'000});
    EXPECT_FALSE(plain.complete);
    EXPECT_EQ(plain.offsets, (std::vector<std::int32_t>{0, 2, 0, 1}));
    const MatchList runs = FindMatches(*p, subject, {.stepLimit = 200'000});
    EXPECT_TRUE(runs.complete);
    EXPECT_EQ(runs.offsets, (std::vector<std::int32_t>{0, 2, 0, 1, 34, 36, 34, 35}));
    // Twelve a's take PCRE2 past its limit but not our own matcher: complete again.
    subject = u"ab " + std::u16string(12, u'a') + u" ab";
    auto small = FindMatches(*p, subject, {.useRuns = false});
    EXPECT_TRUE(small.complete);
    EXPECT_EQ(small.offsets, (std::vector<std::int32_t>{0, 2, 0, 1, 16, 18, 16, 17}));
}

TEST(RegexScan, BudgetStopsTheWorkAndKeepsEarlierMatches) {
    std::u16string subject = u"ab ";
    for (int i = 0; i < 200; ++i) subject += std::u16string(30, u'a') + u" ";
    subject += u"ab";
    auto p = CompiledPattern::Compile(u"(a+)+b", false, true);
    ASSERT_NE(p, nullptr);
    MatchList m = FindMatches(*p, subject, {.budget = 50ms, .useRuns = false});
    EXPECT_FALSE(m.complete);
    ASSERT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Start(0, 0), 0);
}

// Our own matcher serves (?:a+|)+b (its body can match empty). The first start position in a
// long run of a's backtracks exponentially and reaches the step limit: the search ends there,
// incomplete, keeping the matches before, searching runs or not. (A run must hold a b to be
// searched at all.)
TEST(RegexScanOwnMatcher, AStartPositionThatReachesTheStepLimitEndsTheSearch) {
    const std::u16string subject = u"ab b" + std::u16string(24, u'a') + u" ab";
    auto p = CompiledPattern::Compile(u"(?:a+|)+b", false, true);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->UsesOwnMatcher());
    for (bool useRuns : {false, true}) {
        MatchList m = FindMatches(*p, subject, {.useRuns = useRuns, .stepLimit = 200'000});
        EXPECT_FALSE(m.complete);
        EXPECT_EQ(m.offsets, (std::vector<std::int32_t>{0, 2, 3, 4}));
    }
}

TEST(RegexScanOwnMatcher, BudgetStopsTheWorkAndKeepsEarlierMatches) {
    std::u16string subject = u"ab ";
    for (int i = 0; i < 200; ++i) subject += u"b" + std::u16string(30, u'a') + u" ";
    subject += u"ab";
    auto p = CompiledPattern::Compile(u"(?:a+|)+b", false, true);
    ASSERT_NE(p, nullptr);
    MatchList m = FindMatches(*p, subject, {.budget = 50ms});
    EXPECT_FALSE(m.complete);
    EXPECT_EQ(m.offsets, (std::vector<std::int32_t>{0, 2, 3, 4}));
}

// Offsets are 32-bit: a subject of 2^31 code units is refused on both matchers, with and without
// runs, and the search reads as incomplete rather than as "no match". The subject is address
// space holding no memory, which the refusal never touches (on Windows, touching it would fault).
TEST(RegexScan, ASubjectPastTheOffsetRangeIsRefusedAsIncomplete) {
    const std::size_t units = std::size_t{1} << 31;
    const std::size_t bytes = units * sizeof(char16_t);
    const test::ReservedMemory reserved(bytes);
    if (reserved.Data() == nullptr) GTEST_SKIP() << "no address space for a 4 GiB range";
    const std::u16string_view subject(static_cast<const char16_t*>(reserved.Data()), units);
    for (const std::u16string_view pattern :
         {std::u16string_view(u"a"), std::u16string_view(kEmail),
          std::u16string_view(u"(?:a+|)+b")}) {
        auto p = CompiledPattern::Compile(pattern, false, true);
        ASSERT_NE(p, nullptr);
        for (bool useRuns : {false, true}) {
            const MatchList m = FindMatches(*p, subject, {.useRuns = useRuns});
            EXPECT_FALSE(m.complete) << "useRuns " << useRuns;
            EXPECT_EQ(m.Count(), 0);
        }
    }
}

// Nothing recurses: a match of 300,000 iterations, each a choice point, on a long subject.
TEST(RegexScanOwnMatcher, LongMatchesNeedNoDeepRecursion) {
    const std::u16string subject(300'000, u'a');
    auto p = CompiledPattern::Compile(u"(a|b|)*", false, true);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->UsesOwnMatcher());
    MatchList m = FindMatches(*p, subject);
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.offsets,
              (std::vector<std::int32_t>{0, 300'000, 299'999, 300'000, 300'000, 300'000, -1, -1}));
}

// The harvest patterns stay on PCRE2; our own matcher finds the same matches in them.
TEST(RegexScanOwnMatcher, HarvestPatternsGiveThePcreMatchesOnOurOwnMatcher) {
    for (std::u16string_view pattern : {kEmail, kQq}) {
        auto pcre = CompiledPattern::Compile(pattern, true, true);
        auto own = CompiledPattern::Compile(pattern, true, true, MatcherChoice::Own);
        ASSERT_NE(pcre, nullptr);
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(pcre->UsesOwnMatcher());
        for (std::u16string_view subject : kScanSubjects) {
            EXPECT_EQ(FindMatches(*own, subject).offsets, FindMatches(*pcre, subject).offsets);
        }
    }
}

// Searches that used to be cut at a limit, each with the answer a reference ECMAScript engine gives
// (flags g, i, m). One stack entry for a group's capture and none for an alternative of single
// units let our own matcher finish the first and the third within its stack; the second, whose
// alternatives are single units, is served by PCRE2.
TEST(RegexScanOwnMatcher, LongSubjectsFinishWithTheReferenceAnswer) {
    std::u16string ab;
    for (int i = 0; i < 500'000; ++i) ab += u"ab";
    std::u16string ab3m;
    for (int i = 0; i < 3'000'000; ++i) ab3m += u"ab";
    const struct {
        std::u16string_view pattern;
        std::u16string subject;
        std::vector<std::int32_t> offsets;  // of the whole match and each group
    } kProbes[] = {
        {u"(?:(a)|b)*c", ab + u"c", {0, 1'000'001, -1, -1}},
        {u"^(?:a|b)*c", ab3m + u"c", {0, 6'000'001}},
        {u"(?:(\\w)|[-.])+", std::u16string(700'000, u'a'), {0, 700'000, 699'999, 700'000}},
    };
    for (const auto& probe : kProbes) {
        auto p = CompiledPattern::Compile(probe.pattern, true, true);
        ASSERT_NE(p, nullptr);
        // The step and stack limits are the subject here; the time budget, which a sanitizer
        // build would reach, is not.
        const MatchList m = FindMatches(*p, probe.subject, {.budget = std::chrono::minutes(2)});
        EXPECT_TRUE(m.complete) << probe.subject.size();
        EXPECT_EQ(m.offsets, probe.offsets) << probe.subject.size();
    }
}

// (?:a*)*b|a backtracks exponentially at each start position of a run of a's. The reference
// engine gives one match per a; ours gives the same where its limits allow, and otherwise ends
// the search at the cut, saying so, with a prefix of that list.
TEST(RegexScanOwnMatcher, ExponentialBacktrackingGivesTheAnswerOrACut) {
    auto p = CompiledPattern::Compile(u"(?:a*)*b|a", true, true);
    ASSERT_NE(p, nullptr);
    const std::u16string subject(24, u'a');
    std::vector<std::int32_t> all;
    for (std::int32_t i = 0; i < 24; ++i) all.insert(all.end(), {i, i + 1});
    for (std::uint64_t limit : {std::uint64_t{200'000}, ScanOptions{}.stepLimit}) {
        const MatchList m = FindMatches(*p, subject, {.stepLimit = limit});
        if (m.complete) {
            EXPECT_EQ(m.offsets, all) << limit;
        } else {
            ASSERT_LE(m.offsets.size(), all.size()) << limit;
            EXPECT_TRUE(std::equal(m.offsets.begin(), m.offsets.end(), all.begin())) << limit;
        }
    }
    // With a small limit the first start position is already cut.
    EXPECT_FALSE(FindMatches(*p, subject, {.stepLimit = 200'000}).complete);
}

}  // namespace
}  // namespace qm
