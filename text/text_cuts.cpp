// Cutting a text between two markers, and joining the distinct pieces of a separated text.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "text/text.h"

namespace qm {

namespace {

// "#引号" in code page 936: lets a caller write a double quote inside a marker.
constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

Text WithQuotes(std::string_view marker) {
    return ReplaceSubtext(marker, kQuotePlaceholder, {.replacement = "\""});
}

}  // namespace

Text TextBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 const TextBetweenOptions& options) {
    const Text left = WithQuotes(leftMarker);
    const Text right = WithQuotes(rightMarker);
    int c = FindText(text, left, options.startPosition.value_or(1), options.ignoreCase);
    if (c != -1) c += TextLength(left);
    const int d = FindText(text, right, c, options.ignoreCase);
    if (c == -1 || d == -1) return {};
    return TextMid(text, c, d - c);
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
