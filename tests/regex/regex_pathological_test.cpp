// Pages built around pathological stretches, searched with both harvest patterns as a harvest
// job searches them: every real address and QQ number on the page is found, wherever it sits,
// at 64 KB, 256 KB and 1 MB.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "regex/pcre_search.h"
#include "regex/regex_object.h"

namespace qm {
namespace {

constexpr std::string_view kEmail = kEmailPattern;
constexpr std::string_view kQq = kQqPattern;
constexpr std::string_view kChinese = "\xD6\xD0";  // a Chinese character in code page 936

const std::vector<std::string> kAddresses = {"first@example.com", "mid.dle@example.net",
                                             "last-one@ex-ample.org"};
const std::vector<std::string> kNumbers = {"12345", "987654321", "1234567890"};

std::string Repeat(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

struct Shape {
    const char* name;
    std::string (*stretch)(std::size_t bytes);
    bool matchesEmail;  // whether the stretch itself holds e-mail matches
    bool matchesQq;
};

const Shape kShapes[] = {
    // An address-like stretch: a.a.a...a@a.a.a...a- (one huge match).
    {"dotted",
     [](std::size_t n) { return Repeat("a.", n / 2) + "a@" + Repeat("a.", n / 2) + "a-"; }, true,
     false},
    // The same with a dot on both sides of the @: nothing matches, from any start position.
    {"dead-end",
     [](std::size_t n) { return Repeat("a.", n / 2) + "@" + Repeat(".a", n / 2) + "."; }, false,
     false},
    {"word", [](std::size_t n) { return Repeat("a", n) + "@-"; }, false, false},
    // Many 2 KB dead ends one after another.
    {"pieces",
     [](std::size_t n) { return Repeat(Repeat("a.", 1000) + "@" + Repeat(".a", 20) + " ", n); },
     false, false},
    {"zeros", [](std::size_t n) { return Repeat("0", n / 2) + "." + Repeat("0", n / 2); }, false,
     false},
    // Digits and separators: QQ-like runs everywhere.
    {"digits-and-dots", [](std::size_t n) { return Repeat("1234567.", n); }, false, true},
};

// How the real addresses and numbers stand apart from the stretches: by spaces, in markup
// (with the first and last at the very edges of the page), or by Chinese characters glued on
// both sides.
enum class Layout { Spaced, Markup, Glued };

std::string Page(const Shape& shape, std::size_t bytes, Layout layout) {
    const std::string stretch = shape.stretch(bytes / 2);
    auto item = [&](std::size_t i) {
        if (layout == Layout::Glued) {
            return std::string(kChinese) + kAddresses[i] + std::string(kChinese) + kNumbers[i] +
                   std::string(kChinese);
        }
        return kAddresses[i] + " " + kNumbers[i];
    };
    if (layout == Layout::Markup) {
        return kAddresses[0] + "<br>" + kNumbers[0] + "</td><td>" + stretch + "</td>\r\n<td>" +
               item(1) + "</td>\r\n<td>" + stretch + "\t" + kNumbers[2] + "<br>" + kAddresses[2];
    }
    return item(0) + " " + stretch + " " + item(1) + " " + stretch + " " + item(2);
}

std::vector<std::string> Matches(std::string_view pattern, const std::string& page) {
    RegexObject regex;
    EXPECT_TRUE(regex.Create(pattern, page));
    std::vector<std::string> out;
    for (int i = 1; i <= regex.GetMatchCount(); ++i) out.push_back(regex.GetMatchText(i));
    return out;
}

// Whether `wanted` appears in `all` in order.
bool InOrder(const std::vector<std::string>& wanted, const std::vector<std::string>& all) {
    std::size_t next = 0;
    for (const std::string& m : all) {
        if (next < wanted.size() && m == wanted[next]) ++next;
    }
    return next == wanted.size();
}

TEST(RegexPathological, EveryRealAddressAndNumberIsFound) {
    for (const Shape& shape : kShapes) {
        for (std::size_t bytes : {64u << 10, 256u << 10, 1u << 20}) {
            for (Layout layout : {Layout::Spaced, Layout::Markup, Layout::Glued}) {
                SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(bytes) +
                             " bytes, layout " + std::to_string(static_cast<int>(layout)));
                const std::string page = Page(shape, bytes, layout);
                const std::vector<std::string> emails = Matches(kEmail, page);
                const std::vector<std::string> numbers = Matches(kQq, page);
                if (shape.matchesEmail) {
                    EXPECT_TRUE(InOrder(kAddresses, emails));
                } else {
                    EXPECT_EQ(emails, kAddresses);
                }
                if (shape.matchesQq) {
                    EXPECT_TRUE(InOrder(kNumbers, numbers));
                } else {
                    EXPECT_EQ(numbers, kNumbers);
                }
            }
        }
    }
}

// Work that RE2 does is bounded by the page's length, so no time budget cuts it: with the budget
// made tiny, a 64 MiB page of dead ends, each of which hits the backtracking limit and sends the
// e-mail pattern to RE2, still yields every real address and number, the last ones at the page's
// end.
TEST(RegexPathological, Re2WorkIsNeverCutByTheBudget) {
    const Shape deadEnds{
        "dead ends",
        [](std::size_t n) { return Repeat(Repeat("a.", 30000) + "@" + Repeat(".a", 10) + " ", n); },
        false, false};
    std::u16string subject;
    {
        const std::string page = Page(deadEnds, 64u << 20, Layout::Spaced);
        subject.assign(page.begin(), page.end());  // ASCII: bytes are code units
    }
    for (const auto& [pattern, wanted] : {std::pair{kEmail, kAddresses}, {kQq, kNumbers}}) {
        SCOPED_TRACE(pattern);
        const std::string_view p(pattern);
        const auto compiled =
            CompiledPattern::Compile(std::u16string(p.begin(), p.end()), true, true);
        ASSERT_NE(compiled, nullptr);
        const MatchList list =
            FindMatches(*compiled, subject, {.budget = std::chrono::milliseconds(1)});
        std::vector<std::string> found;
        for (int i = 0; i < list.Count(); ++i) {
            found.emplace_back(subject.begin() + list.Start(i, 0),
                               subject.begin() + list.End(i, 0));
        }
        EXPECT_EQ(found, wanted);
        EXPECT_TRUE(list.complete);
    }
}

}  // namespace
}  // namespace qm
