// RE2, which finishes run searches, must find exactly what the plain backtracking loop finds
// wherever that loop finishes without giving up a start position: over random patterns and
// subjects, and over pathological stretches small enough for the loop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "regex/pcre_search.h"

namespace qm {
namespace {

const std::u16string kEmail = PatternUnits(kEmailPattern);
const std::u16string kQq = PatternUnits(kQqPattern);

MatchList Plain(const CompiledPattern& p, std::u16string_view subject, bool global = true) {
    return FindMatches(p, subject, {.global = global, .useRuns = false, .re2 = Re2Use::Never});
}

// Both ways of using RE2 against the plain loop; false (and nothing compared) when the plain loop
// gave up a start position.
bool ExpectSameAsPlain(const CompiledPattern& p, std::u16string_view subject, bool global = true) {
    const MatchList plain = Plain(p, subject, global);
    if (!plain.complete) return false;
    for (Re2Use use : {Re2Use::Auto, Re2Use::Always}) {
        const MatchList m = FindMatches(p, subject, {.global = global, .re2 = use});
        EXPECT_EQ(m.offsets, plain.offsets) << "RE2 use " << static_cast<int>(use);
        EXPECT_TRUE(m.complete);
    }
    return true;
}

std::u16string RandomText(std::mt19937& rng, std::size_t maxLength) {
    static constexpr std::u16string_view kPieces[] = {
        u"a", u"b", u"c", u"Z", u"_", u"0", u"1", u"7", u".", u"-", u"+", u"@", u" ", u"\u4e2d"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::u16string text;
    for (std::size_t n = std::uniform_int_distribution<std::size_t>(0, maxLength)(rng); n > 0;
         --n) {
        text += kPieces[pick(rng)];
    }
    return text;
}

// A random pattern over the characters of RandomText: literals, classes, groups, alternatives
// and greedy or lazy repetitions.
std::u16string RandomPattern(std::mt19937& rng, int depth = 0) {
    static constexpr std::u16string_view kAtoms[] = {
        u"a", u"b", u"\\.", u"-", u"@", u"\\w", u"\\d", u"[a-c]", u"[-+.]", u"[0-9]", u"[ab@]"};
    static constexpr std::u16string_view kQuantifiers[] = {
        u"", u"", u"*", u"+", u"?", u"*?", u"+?", u"{1,3}", u"{2}", u"{0,2}?"};
    auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::u16string out;
    for (int items = 1 + roll(4); items > 0; --items) {
        if (depth < 2 && roll(4) == 0) {
            out += roll(2) ? u"(" : u"(?:";
            out += RandomPattern(rng, depth + 1);
            if (roll(3) == 0) out += u"|" + RandomPattern(rng, depth + 1);
            out += u")";
        } else {
            out += kAtoms[roll(static_cast<int>(std::size(kAtoms)))];
        }
        out += kQuantifiers[roll(static_cast<int>(std::size(kQuantifiers)))];
    }
    return out;
}

TEST(Re2Search, ServesTheHarvestPatternsAndNotThoseThatLookAround) {
    for (std::u16string_view pattern : {kEmail, kQq}) {
        auto p = CompiledPattern::Compile(pattern, true, true);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->HasRe2Search());
    }
    // Look-around, repetitions that may go on after an empty iteration, non-ASCII characters,
    // a count above what RE2 accepts.
    for (std::u16string_view pattern :
         {u"\\bab", u"(a|b?)+c", u"(?:a?)*b", u"\u4e2d+", u"[^a]b", u"a{1001}", u"(a)\\1"}) {
        auto p = CompiledPattern::Compile(pattern, true, true);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->HasRe2Search()) << std::string(pattern.begin(), pattern.end());
    }
}

TEST(Re2Search, HarvestPatternsAgreeWithThePlainLoopOnRandomText) {
    std::mt19937 rng(20261216);
    for (std::u16string_view pattern : {kEmail, kQq}) {
        auto p = CompiledPattern::Compile(pattern, true, true);
        ASSERT_NE(p, nullptr);
        for (int round = 0; round < 300; ++round) {
            const std::u16string subject = RandomText(rng, 600);
            ASSERT_TRUE(ExpectSameAsPlain(*p, subject));
            ExpectSameAsPlain(*p, subject, false);
        }
    }
}

TEST(Re2Search, RandomPatternsAgreeWithThePlainLoop) {
    std::mt19937 rng(7);
    int served = 0, compared = 0;
    for (int round = 0; round < 600; ++round) {
        const std::u16string pattern = RandomPattern(rng);
        const bool ignoreCase = round % 2 == 0;
        auto p = CompiledPattern::Compile(pattern, ignoreCase, true);
        if (!p || !p->HasRe2Search()) continue;
        ++served;
        for (int subject = 0; subject < 5; ++subject) {
            compared += ExpectSameAsPlain(*p, RandomText(rng, 200));
            if (HasFailure()) {
                FAIL() << "pattern " << std::string(pattern.begin(), pattern.end());
            }
        }
    }
    // The generator must reach RE2 often enough for the comparison to mean something.
    EXPECT_GT(served, 200);
    EXPECT_GT(compared, 1000);
}

// Stretches long enough to make PCRE2 hit its limits or its allowance in the automatic mode, short
// enough for the plain loop to finish.
TEST(Re2Search, PathologicalStretchesAgreeWithThePlainLoop) {
    auto repeat = [](std::u16string_view piece, int times) {
        std::u16string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const std::u16string stretches[] = {
        repeat(u"a.", 3000) + u"a@" + repeat(u"a.", 3000) + u"a-",
        repeat(u"a.", 3000) + u"@" + repeat(u".a", 3000) + u".",
        repeat(u"a", 6000) + u"@-",
        repeat(u"a-", 2000) + u"@" + repeat(u"b.", 2000) + u"x@y.zz",
        repeat(u"1", 5000) + u"." + repeat(u"0", 5000) + u"123456",
    };
    for (std::u16string_view pattern : {kEmail, kQq}) {
        auto p = CompiledPattern::Compile(pattern, true, true);
        ASSERT_NE(p, nullptr);
        for (const std::u16string& stretch : stretches) {
            const std::u16string subject = u"x@y.com 12345 " + stretch + u" z@w.org 678901";
            EXPECT_TRUE(ExpectSameAsPlain(*p, subject));
            EXPECT_TRUE(FindMatches(*p, subject, {.re2 = Re2Use::Always}).usedRe2);
        }
    }
    // A stretch that makes the backtracking work quadratic sends the automatic mode to RE2; so does
    // one that exhausts the JIT stack (too long for the plain loop, compared with RE2 alone).
    auto p = CompiledPattern::Compile(kEmail, true, true);
    EXPECT_TRUE(FindMatches(*p, stretches[1]).usedRe2);
    const std::u16string deep =
        u"x@y.com " + repeat(u"a.", 40000) + u"a@" + repeat(u"a.", 40000) + u"a- z@w.org";
    const MatchList automatic = FindMatches(*p, deep);
    EXPECT_TRUE(automatic.usedRe2);
    EXPECT_EQ(automatic.offsets, FindMatches(*p, deep, {.re2 = Re2Use::Always}).offsets);
    EXPECT_EQ(automatic.Count(), 3);
}

}  // namespace
}  // namespace qm
