// The searching operations against a plain reference on random texts. The reference finds the
// unit boundary at each position from the definition: it cuts the text into units from its first
// byte (a byte of 0x80 or above and the byte after it, else one byte), which costs a walk from the
// beginning per position; the operations carry the boundary forward instead and must give
// exactly the same results, also for a lone lead byte at the end, needles that begin with a byte
// that looks like a second byte, and a cursor that is moved backwards or given another text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace qm {
namespace {

namespace reference {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

std::size_t UnitLength(std::string_view t, std::size_t i) {
    return IsLead(t[i]) && i + 1 < t.size() ? 2 : 1;
}

// The first unit boundary at or after i, found by cutting the text into units from its start.
std::size_t BoundaryAtOrAfter(std::string_view t, std::size_t i) {
    std::size_t boundary = 0;
    while (boundary < i) boundary += UnitLength(t, boundary);
    return boundary;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesAt(std::string_view t, std::size_t i, std::string_view s, bool ignoreCase) {
    if (t.size() - i < s.size()) return false;
    if (!ignoreCase) return t.compare(i, s.size(), s) == 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (IsLead(s[k])) {
            if (t[i + k] != s[k]) return false;
            if (++k < s.size() && t[i + k] != s[k]) return false;
        } else if (FoldAscii(t[i + k]) != FoldAscii(s[k])) {
            return false;
        }
    }
    return true;
}

std::size_t FindFrom(std::string_view t, std::string_view s, std::size_t from, bool ignoreCase) {
    if (s.empty()) return kNotFound;
    for (std::size_t i = from; i + s.size() <= t.size(); i += UnitLength(t, i)) {
        if (MatchesAt(t, i, s, ignoreCase)) return i;
    }
    return kNotFound;
}

std::size_t StartIndex(std::string_view t, std::optional<int> start) {
    const int first = std::max(start.value_or(1), 1);
    return BoundaryAtOrAfter(t, std::min(static_cast<std::size_t>(first) - 1, t.size()));
}

int ToPosition(std::size_t index) { return index == kNotFound ? -1 : static_cast<int>(index) + 1; }

int FindText(std::string_view t, std::string_view s, std::optional<int> start, bool ignoreCase) {
    if (start && *start > 1 && static_cast<std::size_t>(*start) > t.size()) return -1;
    const std::size_t from = StartIndex(t, start);
    if (s.empty()) return from < t.size() ? 1 : -1;
    return ToPosition(FindFrom(t, s, from, ignoreCase));
}

Text ReplaceSubtext(std::string_view t, std::string_view s, const ReplaceOptions& options) {
    const int startPosition = options.start.value_or(1);
    const int count = options.count.value_or(-1);
    if (s.empty() || (startPosition > 1 && static_cast<std::size_t>(startPosition) > t.size()) ||
        (options.count && count <= 0)) {
        return Text(t);
    }
    Text result;
    std::size_t copied = 0;
    std::size_t at = StartIndex(t, options.start);
    int replaced = 0;
    while ((!options.count || replaced < count) &&
           (at = FindFrom(t, s, at, !options.caseSensitive)) != kNotFound) {
        result.append(t, copied, at - copied);
        result += options.replacement;
        copied = at + s.size();
        at = BoundaryAtOrAfter(t, copied);
        ++replaced;
    }
    result.append(t, copied);
    return result;
}

std::vector<Text> SplitText(std::string_view t, std::string_view d) {
    std::vector<Text> pieces;
    if (t.empty()) return pieces;
    if (d.empty()) return {Text(t)};
    std::size_t pieceStart = 0;
    for (std::size_t at = FindFrom(t, d, 0, false); at != kNotFound;
         at = FindFrom(t, d, BoundaryAtOrAfter(t, pieceStart), false)) {
        pieces.emplace_back(t.substr(pieceStart, at - pieceStart));
        pieceStart = at + d.size();
    }
    if (pieceStart < t.size()) pieces.emplace_back(t.substr(pieceStart));
    return pieces;
}

}  // namespace reference

// Bytes chosen so that random texts hold runs of lead bytes of both parities, second bytes that
// are ASCII letters (B0 61 is one character), upper-case letters for the case-folding paths and
// a delimiter.
constexpr char kAlphabet[] = {'a', 'A', 'b', ';', '\xB0', '\xA1', '\xD2', '\xB3'};

Text RandomText(std::mt19937& random, std::size_t maxLength) {
    Text t(random() % (maxLength + 1), ' ');
    for (char& c : t) c = kAlphabet[random() % std::size(kAlphabet)];
    return t;
}

std::string Hex(std::string_view t) {
    std::string out;
    for (unsigned char c : t) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", c);
        out += byte;
    }
    return out;
}

std::optional<int> RandomStart(std::mt19937& random, std::size_t length) {
    if (random() % 5 == 0) return std::nullopt;
    return static_cast<int>(random() % (length + 4)) - 2;  // -2 .. length + 1
}

TEST(TextOpsDifferential, SameResultsAsCuttingFromTheStartOnRandomTexts) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 20000; ++round) {
        const Text t = RandomText(random, 24);
        const Text s = RandomText(random, 3);
        const bool ignoreCase = random() % 2 == 0;
        SCOPED_TRACE("t = " + Hex(t) + "| s = " + Hex(s) + (ignoreCase ? "| ignoring case" : ""));

        const std::optional<int> start = RandomStart(random, t.size());
        ASSERT_EQ(FindText(t, s, start, ignoreCase), reference::FindText(t, s, start, ignoreCase))
            << "start " << start.value_or(0);

        const ReplaceOptions options{
            .replacement = RandomText(random, 2),
            .start = RandomStart(random, t.size()),
            .count = random() % 3 == 0 ? std::optional<int>(random() % 4) : std::nullopt,
            .caseSensitive = !ignoreCase};
        ASSERT_EQ(ReplaceSubtext(t, s, options), reference::ReplaceSubtext(t, s, options))
            << "start " << options.start.value_or(0) << ", count " << options.count.value_or(-9);

        ASSERT_EQ(SplitText(t, s), reference::SplitText(t, s));
    }
}

// One cursor through a sequence of searches: mostly forward, as a loop moves, sometimes back, and
// now and then over another text of the same length.
TEST(TextOpsDifferential, CursorGivesWhatASearchWithoutOneGives) {
    std::mt19937 random(17);
    for (int round = 0; round < 2000; ++round) {
        const Text t = RandomText(random, 40);
        Text other = RandomText(random, 40);
        other.resize(t.size(), '\xB0');  // only its address tells it from t
        TextCursor cursor;
        int start = 1;
        for (int step = 0; step < 30; ++step) {
            const Text s = RandomText(random, 2);
            const bool ignoreCase = random() % 2 == 0;
            const Text& text = random() % 8 == 0 ? other : t;
            start = random() % 6 == 0 ? static_cast<int>(random() % (text.size() + 2))
                                      : start + static_cast<int>(random() % 4);
            SCOPED_TRACE("text = " + Hex(text) + "| s = " + Hex(s) +
                         "| start = " + std::to_string(start));
            ASSERT_EQ(FindText(text, s, start, ignoreCase, cursor),
                      reference::FindText(text, s, start, ignoreCase));
        }
    }
}

// The loop that a caller writes to visit every occurrence, over a long text of double-byte
// characters whose delimiter is double-byte too: a run that reaches back to the beginning.
TEST(TextOpsDifferential, FindLoopWithCursorVisitsEveryOccurrence) {
    std::mt19937 random(5);
    Text t;
    std::vector<int> expected;
    const Text comma = "\xA3\xAC";
    for (int k = 0; k < 3000; ++k) {
        for (unsigned c = random() % 6; c > 0; --c) t += "\xD2\xB3";
        if (random() % 3 == 0) t += "\xB0";  // a lead byte that takes the comma's first byte
        t += comma;
    }
    for (int at = reference::FindText(t, comma, 1, false); at != -1;
         at = reference::FindText(t, comma, at + 2, false))
        expected.push_back(at);
    std::vector<int> found;
    TextCursor cursor;
    for (int at = FindText(t, comma, 1, false, cursor); at != -1;
         at = FindText(t, comma, at + 2, false, cursor))
        found.push_back(at);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(SplitText(t, comma), reference::SplitText(t, comma));
}

}  // namespace
}  // namespace qm
