// Address parts, each a fixed sequence of text operations.
#include "net/url.h"

namespace qm {

namespace {

// Everything behind position p (1-based), or the whole text when p is -1.
Text TextBehind(const Text& t, int p) { return TextRight(t, TextLength(t) - p); }

Text DropPort(const Text& t) {
    const int colon = FindText(t, ":");
    return colon == -1 ? t : TextLeft(t, colon - 1);
}

// The host as every caller of the program needs it: behind the scheme, up to the first "/".
Text HostBehindScheme(Text t, bool domainOnly) {
    if (TextRight(t, 1) != "/") t += "/";
    if (t.starts_with("https://")) {
        t = TextBetween(t, "https://", "/");
    } else {
        if (FindText(t, "http://") == -1) t = "http://" + t;
        t = TextBetween(t, "http://", "/");
    }
    if (domainOnly) {
        const std::vector<Text> labels = SplitText(t, ".");
        if (labels.size() >= 2) t = labels[labels.size() - 2] + "." + labels.back();
    }
    return t;
}

// The host cut down to its last labels, counted from the right.
Text HostByLevels(Text t, bool domainOnly, int levelCount) {
    t = ReplaceSubtext(t, "http://");
    t = ReplaceSubtext(t, "https://");
    const int slash = FindText(t, "/");
    if (slash != -1) t = TextLeft(t, slash - 1);
    int p = TextLength(t);
    // Once no dot is left, p stays -1: stop early rather than count out a huge levelCount.
    for (int i = 0; i < levelCount && p != -1; ++i) p = FindTextReverse(t, ".", p);
    const int q = FindTextReverse(t, ".", p);
    if (domainOnly) return TextBehind(t, q);
    if (q != -1) {
        const int r = FindTextReverse(t, ".", q);
        if (r != -1) return TextBehind(t, r);
    }
    return t;
}

}  // namespace

Text UrlHost(std::string_view address, const UrlHostOptions& options) {
    const Text lowered = ToLower(address);
    const Text t = options.levelCount
                       ? HostByLevels(lowered, options.domainOnly, *options.levelCount)
                       : HostBehindScheme(lowered, options.domainOnly);
    return options.keepPort ? t : DropPort(t);
}

std::int32_t UrlPort(std::string_view address) {
    const Text h = UrlHost(address, {.keepPort = true});
    if (FindText(h, ":") != -1) return ToInt(TextBehind(h, FindTextReverse(h, ":")));
    return StartsWithIgnoringCase(address, "https") ? 443 : 80;
}

Text UrlPath(std::string_view address) {
    const Text h = UrlHost(address);
    const int a = FindText(address, h, 1, true);
    const int b = FindText(address, "/", a);
    if (b <= 0) return "/";
    return TextMid(address, b, TextLength(address));
}

Text UrlWithoutFragment(std::string_view address) {
    return Text(address.substr(0, address.find('#')));
}

}  // namespace qm
