// Cookie texts: collecting the pairs a response sets, and merging them into the caller's text.
#include "net/cookies.h"

#include <algorithm>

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

// Keeps just the "name=value" part of each line, so "Set-Cookie: a=1; Path=/" adds "a=1; " to the
// result; a line without ";" has no attributes to cut off.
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

// New entries come first and win over old ones of the same name: "a=1; b=2" merged with "b=3"
// gives "b=3; a=1". The result is both stored in cookies and returned.
Text MergeCookies(Text& cookies, Text& newCookies) {
    cookies = RemoveSpaces(cookies);
    newCookies = RemoveSpaces(newCookies);
    std::vector<Text> merged = SplitText(newCookies, ";");
    for (const Text& old : SplitText(cookies, ";")) {
        // merged grows as the loop runs, so a name repeated among the old cookies keeps only its
        // first entry.
        if (!HasEntryNamed(merged, CookieName(old))) merged.push_back(old);
    }
    cookies.clear();
    for (const Text& entry : merged) {
        // Dropped only after the merge, since "a=deleted" must first keep the old "a=1" out.
        if (entry.ends_with("=deleted")) continue;
        cookies += entry;
        cookies += kSeparator;
    }
    cookies = JoinDistinct(WithoutLastSeparator(cookies), kSeparator);
    return cookies;
}

// An entry without "=" counts as all name.
Text CookieName(std::string_view entry) {
    const int equals = FindText(entry, "=");
    return TrimBoth(equals == -1 ? Text(entry) : TextLeft(entry, equals - 1));
}

}  // namespace qm
