// The operations on Text and Bytes. Every search walks the text unit by unit, a unit being one
// byte below 0x80 or a byte of 0x80 or above together with the byte after it, so that no
// occurrence is ever taken to begin on the second byte of a double-byte character. A search that
// goes on after a match walks on from the match, which begins on a boundary, rather than back
// from the match's end: in Chinese text the run of double-byte characters before a position can
// reach back to the text's beginning, and walking it after every match made splitting or
// replacing quadratic.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace qm {
namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Length of the unit that begins at i (a lead byte at the very end is a unit of one byte).
std::size_t UnitLength(std::string_view t, std::size_t i) {
    return IsLead(t[i]) && i + 1 < t.size() ? 2 : 1;
}

// The first unit boundary at or after i (at most the text's length), with nothing known about
// the text before i. A byte below 0x80 always ends a unit (it is either a one-byte unit or a
// second byte), so i is a boundary exactly when the run of bytes of 0x80 or above just before it
// has even length. This walks back over that run: use it once per search, never per match.
std::size_t BoundaryFromRun(std::string_view t, std::size_t i) {
    std::size_t run = 0;
    while (run < i && IsLead(t[i - 1 - run])) ++run;
    return run % 2 == 0 ? i : std::min(i + 1, t.size());
}

// The first unit boundary at or after i, walking on from a boundary `from` <= i. The units that
// follow a boundary are the text's own, so nothing before `from` is looked at.
std::size_t BoundaryOnFrom(std::string_view t, std::size_t from, std::size_t i) {
    while (from < i) from += UnitLength(t, from);
    return from;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool FoldedEqual(char c, char lower) { return FoldAscii(c) == lower; }

// Whether s occurs at position i of t. Ignoring case folds only the one-byte ASCII units of s;
// both bytes of a double-byte unit compare exactly.
bool MatchesAt(std::string_view t, std::size_t i, std::string_view s, bool ignoreCase) {
    if (t.size() - i < s.size()) return false;
    if (!ignoreCase) return t[i] == s[0] && t.compare(i, s.size(), s) == 0;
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

// First occurrence of a non-empty s that begins on a unit boundary at or after the boundary
// `from` (0-based), or kNotFound.
std::size_t FindFrom(std::string_view t, std::string_view s, std::size_t from, bool ignoreCase) {
    if (s.empty()) return kNotFound;
    for (std::size_t i = from; i + s.size() <= t.size(); i += UnitLength(t, i)) {
        if (MatchesAt(t, i, s, ignoreCase)) return i;
    }
    return kNotFound;
}

int ToPosition(std::size_t index) { return index == kNotFound ? -1 : static_cast<int>(index) + 1; }

// 0-based byte index of the 1-based `start` (left out or below 1: 1), at most the text's length.
std::size_t StartByte(std::string_view t, std::optional<int> start) {
    const int first = std::max(start.value_or(1), 1);
    return std::min(static_cast<std::size_t>(first) - 1, t.size());
}

// FindText once the boundary `from` where its search begins is known.
int FindTextFrom(std::string_view t, std::string_view s, std::optional<int> start, std::size_t from,
                 bool ignoreCase) {
    if (start && *start > 1 && static_cast<std::size_t>(*start) > t.size()) return -1;
    if (s.empty()) return from < t.size() ? 1 : -1;
    return ToPosition(FindFrom(t, s, from, ignoreCase));
}

bool IsSpaceUnit(std::string_view t, std::size_t i, std::size_t length) {
    return length == 1 ? t[i] == ' '
                       : static_cast<unsigned char>(t[i]) == 0xA1 &&
                             static_cast<unsigned char>(t[i + 1]) == 0xA1;
}

// The ASCII byte that a full-width digit, sign or space stands for, or 0.
char FullWidthToAscii(unsigned char lead, unsigned char trail) {
    if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9)
        return static_cast<char>('0' + trail - 0xB0);
    if (lead == 0xA3 && trail == 0xAB) return '+';
    if (lead == 0xA3 && trail == 0xAD) return '-';
    if (lead == 0xA1 && trail == 0xA1) return ' ';
    return 0;
}

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int TextLength(std::string_view t) { return static_cast<int>(t.size()); }
int BytesLength(const Bytes& b) { return static_cast<int>(b.size()); }

Text TextLeft(std::string_view t, int n) {
    if (n <= 0) return {};
    return Text(t.substr(0, static_cast<std::size_t>(n)));
}

Text TextRight(std::string_view t, int n) {
    if (n <= 0) return {};
    const std::size_t count = std::min(static_cast<std::size_t>(n), t.size());
    return Text(t.substr(t.size() - count));
}

Text TextMid(std::string_view t, int start, int n) {
    if (start < 1 || static_cast<std::size_t>(start) > t.size() || n <= 0) return {};
    return Text(t.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

int FindText(std::string_view t, std::string_view s, std::optional<int> start, bool ignoreCase) {
    return FindTextFrom(t, s, start, BoundaryFromRun(t, StartByte(t, start)), ignoreCase);
}

std::size_t TextCursor::BoundaryAtOrAfter(std::string_view t, std::size_t i) {
    if (t.data() != text_ || t.size() != size_) {
        text_ = t.data();
        size_ = t.size();
        boundary_ = 0;
    }
    boundary_ = boundary_ <= i ? BoundaryOnFrom(t, boundary_, i) : BoundaryFromRun(t, i);
    return boundary_;
}

int FindText(std::string_view t, std::string_view s, std::optional<int> start, bool ignoreCase,
             TextCursor& cursor) {
    return FindTextFrom(t, s, start, cursor.BoundaryAtOrAfter(t, StartByte(t, start)), ignoreCase);
}

int FindTextReverse(std::string_view t, std::string_view s, std::optional<int> start,
                    bool ignoreCase) {
    if (start && *start <= 1) return -1;
    if (s.empty()) return -1;
    // The searched part is the first start - 1 bytes; an occurrence must lie wholly inside it.
    std::size_t limit = t.size();
    if (start && static_cast<std::size_t>(*start) - 1 < limit)
        limit = static_cast<std::size_t>(*start) - 1;
    std::size_t last = kNotFound;
    for (std::size_t i = 0; i + s.size() <= limit; i += UnitLength(t, i)) {
        if (MatchesAt(t, i, s, ignoreCase)) last = i;
    }
    return ToPosition(last);
}

Text ReplaceSubtext(std::string_view t, std::string_view s, const ReplaceOptions& options) {
    const int startPosition = options.start.value_or(1);
    const int count = options.count.value_or(-1);
    if (s.empty() || (startPosition > 1 && static_cast<std::size_t>(startPosition) > t.size()) ||
        (options.count && count <= 0)) {
        return Text(t);
    }
    Text result;
    result.reserve(t.size());
    std::size_t copied = 0;
    std::size_t at = BoundaryFromRun(t, StartByte(t, options.start));
    int replaced = 0;
    while ((!options.count || replaced < count) &&
           (at = FindFrom(t, s, at, !options.caseSensitive)) != kNotFound) {
        result.append(t, copied, at - copied);
        result += options.replacement;
        copied = at + s.size();
        at = BoundaryOnFrom(t, at, copied);
        ++replaced;
    }
    result.append(t, copied);
    return result;
}

std::vector<Text> SplitText(std::string_view t, std::string_view d) {
    std::vector<Text> pieces;
    if (t.empty()) return pieces;
    if (d.empty()) {
        pieces.emplace_back(t);
        return pieces;
    }
    std::size_t pieceStart = 0;
    for (std::size_t at = FindFrom(t, d, 0, false); at != kNotFound;
         at = FindFrom(t, d, BoundaryOnFrom(t, at, pieceStart), false)) {
        pieces.emplace_back(t.substr(pieceStart, at - pieceStart));
        pieceStart = at + d.size();
    }
    // A delimiter at the very end leaves no piece behind it.
    if (pieceStart < t.size()) pieces.emplace_back(t.substr(pieceStart));
    return pieces;
}

Text TrimBoth(std::string_view t) {
    std::size_t first = t.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t length = UnitLength(t, i);
        if (!IsSpaceUnit(t, i, length)) {
            first = std::min(first, i);
            end = i + length;
        }
        i += length;
    }
    return first < end ? Text(t.substr(first, end - first)) : Text();
}

Text RemoveSpaces(std::string_view t) {
    Text result;
    result.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t length = UnitLength(t, i);
        if (!IsSpaceUnit(t, i, length)) result.append(t, i, length);
        i += length;
    }
    return result;
}

Text ToLower(std::string_view t) {
    Text result(t);
    for (std::size_t i = 0; i < result.size(); i += UnitLength(result, i)) {
        result[i] = FoldAscii(result[i]);
    }
    return result;
}

std::int32_t ToInt(std::string_view t) {
    // Full-width digits, signs and spaces count as their ASCII forms.
    std::string ascii;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t length = UnitLength(t, i);
        const char c = length == 2 ? FullWidthToAscii(t[i], t[i + 1]) : t[i];
        if (c == 0) break;  // nothing after this unit can be part of the number
        ascii += c;
        i += length;
    }
    std::size_t i = 0;
    while (i < ascii.size() && IsWhiteSpace(ascii[i])) ++i;
    bool negative = false;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
    std::uint32_t value = 0;  // unsigned, so that overflow wraps in 32 bits
    for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(ascii[i] - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

Text ToText(std::int64_t value) { return std::to_string(value); }

Text ToText(const Bytes& b) {
    const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
    return Text(b.begin(), end);
}

Bytes ToBytes(std::string_view t) { return Bytes(t.begin(), t.end()); }

Text CharFromCode(int c) {
    const char byte = static_cast<char>(c & 0xFF);
    return byte == 0 ? Text() : Text(1, byte);
}

Text BlankText(int n) { return n < 1 ? Text() : Text(static_cast<std::size_t>(n), ' '); }

Bytes BlankBytes(int n) { return n < 1 ? Bytes() : Bytes(static_cast<std::size_t>(n), 0); }

Bytes BytesLeft(const Bytes& b, int n) {
    if (n < 1) return {};
    return Bytes(b.begin(), b.begin() + std::min(static_cast<std::size_t>(n), b.size()));
}

Text LowerAsciiBytes(std::string_view t) {
    Text lower(t);
    for (char& c : lower) c = FoldAscii(c);
    return lower;
}

bool StartsWithIgnoringCase(std::string_view t, std::string_view lowerPrefix) {
    return t.size() >= lowerPrefix.size() &&
           std::equal(lowerPrefix.begin(), lowerPrefix.end(), t.begin(),
                      [](char lower, char c) { return FoldedEqual(c, lower); });
}

std::string_view TrimSpacesAndTabs(std::string_view t) {
    const auto first = t.find_first_not_of(" \t");
    if (first == t.npos) return {};
    return t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

bool EqualsIgnoringCase(std::string_view t, std::string_view lowerCase) {
    return t.size() == lowerCase.size() && StartsWithIgnoringCase(t, lowerCase);
}

}  // namespace qm
