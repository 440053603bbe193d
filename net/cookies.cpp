// Cookie texts: collecting the pairs a response sets, and merging them into the caller's text.
#include "net/cookies.h"

#include <algorithm>
#include <numeric>

#include "net/url.h"

namespace qm {

namespace {

constexpr std::string_view kSeparator = "; ";

// Drops the separator that follows the last entry of an accumulated text.
Text WithoutLastSeparator(const Text& t) {
    return TextLeft(t, TextLength(t) - TextLength(kSeparator));
}

bool HasEntryNamed(const std::vector<Text>& entries, const Text& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Text& entry) { return CookieName(entry) == name; });
}

}  // namespace

Text CollectResponseCookies(std::string_view headerText) {
    Text result;
    for (const Text& line : SplitText(headerText, "\r\n")) {
        if (FindText(line, "Set-Cookie") == -1) continue;
        const Text value =
            FindText(line, ";") != -1
                ? TrimBoth(TextBetween(line, "Set-Cookie:", ";"))
                : TrimBoth(ReplaceSubtext(line, "Set-Cookie:", {.caseSensitive = false}));
        result += value;
        result += kSeparator;
    }
    return WithoutLastSeparator(result);
}

Text MergeCookies(Text& cookies, Text& newCookies) {
    cookies = RemoveSpaces(cookies);
    newCookies = RemoveSpaces(newCookies);
    std::vector<Text> merged = SplitText(newCookies, ";");
    for (const Text& old : SplitText(cookies, ";")) {
        if (!HasEntryNamed(merged, CookieName(old))) merged.push_back(old);
    }
    cookies.clear();
    for (const Text& entry : merged) {
        if (TextRight(entry, 8) == "=deleted") continue;
        cookies += entry;
        cookies += kSeparator;
    }
    cookies = JoinDistinct(WithoutLastSeparator(cookies), kSeparator);
    return cookies;
}

Text CookieName(std::string_view entry) {
    const int equals = FindText(entry, "=");
    return TrimBoth(equals == -1 ? Text(entry) : TextLeft(entry, equals - 1));
}

// Each piece is taken at its first occurrence. The pieces' indices are sorted by piece, equal
// pieces in their order, so the first index of each run of equal pieces is the one taken:
// O(n log n) comparisons rather than one comparison with every piece taken before.
Text JoinDistinct(std::string_view text, std::string_view separator) {
    const std::vector<Text> pieces = SplitText(text, separator);
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pieces[a] < pieces[b]; });
    std::vector<bool> taken(pieces.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || pieces[order[k]] != pieces[order[k - 1]]) taken[order[k]] = true;
    }
    Text joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!taken[i]) continue;
        joined += pieces[i];
        joined += separator;
    }
    return TextLeft(joined, TextLength(joined) - TextLength(separator));
}

}  // namespace qm
