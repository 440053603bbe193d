// Agent, header text and request address of an HTTP request.
#include "net/request_text.h"

#include <algorithm>

#include "net/url.h"

namespace qm {

namespace {

using namespace std::string_view_literals;

constexpr char kHexDigits[] = "0123456789ABCDEF";
// What may not stand inside one header line.
constexpr std::string_view kLineBreaksAndZero = "\r\n\0"sv;

// The high four bits choose the first digit and the low four the second, so a space (0x20) becomes
// "%20". Both indexes stay within 0 to 15 because the byte is unsigned.
void AppendPercentEncoded(Text& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// Control bytes, space, DEL and every byte of a double-byte character.
bool MayNotStandRawInRequestLine(unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; }

// The ranges are written out, so the answer does not depend on the locale. A colon needs no place
// here: UrlHost, called without keepPort, has already cut the port off.
bool IsHostNameByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// keepRaw decides byte by byte what is copied; the rest grows from one byte to three, so the
// reserved size is only the least needed.
template <typename KeepRaw>
Text PercentEncode(std::string_view t, KeepRaw keepRaw) {
    Text out;
    out.reserve(t.size());
    for (const char c : t) {
        // Where char is signed, a byte from 0x80 up would be negative, failing the range tests and
        // giving a bad index into the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (keepRaw(byte)) {
            out += c;
        } else {
            AppendPercentEncoded(out, byte);
        }
    }
    return out;
}

}  // namespace

bool IsSecureAddress(std::string_view address) { return StartsWithIgnoringCase(address, "https"); }

Text RequestAgent(std::string_view extraHeaders) {
    if (FindText(extraHeaders, "User-Agent:", 1, true) == -1) return Text(kDefaultAgent);
    Text agent = TrimBoth(TextBetween(extraHeaders, "User-Agent:", "\r\n"));
    // The line is the last one, or its name has another letter case.
    if (agent.empty()) agent = HeaderLineValue(extraHeaders);
    return agent;
}

Text HeaderLineValue(std::string_view text) {
    const int colon = FindText(text, ":");
    if (colon == -1) return {};
    // Positions count from 1, so colon + 1 is the first character behind the colon. The whole
    // length serves as a count that covers whatever is left.
    return TrimBoth(TextMid(text, colon + 1, TextLength(text)));
}

void AddDefaultHeaders(Text& headerText) {
    // Only an empty text gets its first line without a leading "\r\n"; otherwise the header text
    // would begin with an empty line.
    if (headerText.empty()) {
        headerText = "Accept: */*";
    } else if (FindText(headerText, "Accept:") == -1) {
        headerText += "\r\nAccept: */*";
    }
    if (FindText(headerText, "Accept-Language:") == -1) headerText += "\r\nAccept-Language: zh-cn";
    if (FindText(headerText, "Content-Type:") == -1) {
        headerText += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
}

// The set is a string_view literal, so its zero byte counts as a member instead of ending the
// text.
bool FitsOnOneLine(std::string_view t) { return t.find_first_of(kLineBreaksAndZero) == t.npos; }

std::vector<Text> HeaderLinesToSend(std::string_view headerText) {
    std::vector<Text> lines;
    for (Text& line : SplitText(headerText, "\r\n")) {
        if (FitsOnOneLine(line)) lines.push_back(std::move(line));
    }
    return lines;
}

bool HasHeaderLine(const std::vector<Text>& lines, std::string_view name) {
    // The colon belongs to the prefix, so "User-Agent" does not match a line such as "User-Agents:
    // x".
    const Text lowerName = LowerAsciiBytes(name) + ":";
    return std::any_of(lines.begin(), lines.end(), [&lowerName](const Text& line) {
        return StartsWithIgnoringCase(line, lowerName);
    });
}

std::vector<Text> RequestHeaderLines(std::string_view headerText, std::string_view cookies,
                                     std::string_view agent) {
    std::vector<Text> lines = HeaderLinesToSend(headerText);
    // Judged on the lines that survived the filter: a User-Agent line dropped for a bare line
    // break does not count, and the agent line is then added below.
    const bool ownAgentLine = HasHeaderLine(lines, "User-Agent");
    if (!cookies.empty() && FitsOnOneLine(cookies)) lines.push_back("Cookie: " + Text(cookies));
    if (!ownAgentLine) {
        // Without a line break find_first_of gives npos, and substr then takes the whole agent.
        // Unlike cookies, which are left out whole when they do not fit, the agent is shortened.
        const Text oneLine(agent.substr(0, agent.find_first_of(kLineBreaksAndZero)));
        lines.push_back("User-Agent: " + TrimBoth(oneLine));
    }
    return lines;
}

Text RequestUrl(std::string_view address) {
    Text url = IsSecureAddress(address) ? "https://" : "http://";
    url += PercentEncode(UrlHost(address), IsHostNameByte);
    // Port 0 (a colon without digits) stands for the scheme's default port.
    if (const std::int32_t port = UrlPort(address); port != 0) url += ":" + ToText(port);
    url += PercentEncode(UrlPath(address),
                         [](unsigned char byte) { return !MayNotStandRawInRequestLine(byte); });
    return url;
}

}  // namespace qm
