// Reading Retry-After from a response's header block.
#include "harvest/retry_after.h"

#include <algorithm>
#include <cctype>

#include "net/http_date.h"

namespace qm {

namespace {

// False for an empty value, so a blank Retry-After is not read as a pause of 0 seconds. Taking
// unsigned char keeps bytes above 127 from reaching std::isdigit as negative numbers.
bool IsDigits(std::string_view t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string_view TrimmedValue(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
}

// Only the line is lowered, so lowerName must already be lower case. The size check comes first
// because it keeps the index of the colon inside the line.
bool NameIs(std::string_view line, std::string_view lowerName) {
    if (line.size() <= lowerName.size() || line[lowerName.size()] != ':') return false;
    for (std::size_t i = 0; i < lowerName.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != lowerName[i]) return false;
    }
    return true;
}

// The status code of the status line ("HTTP/1.1 429 Too Many Requests" -> 429); 0 when none.
int StatusCode(std::string_view headers) {
    const std::size_t space = headers.find(' ');
    if (!headers.starts_with("HTTP/") || space == headers.npos) return 0;
    const std::string_view code = headers.substr(space + 1, 3);
    return code.size() == 3 && IsDigits(code)
               ? (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0')
               : 0;
}

// The value of the first Retry-After line; nullopt when there is none.
std::optional<std::string_view> RetryAfterValue(std::string_view headers) {
    // Starting at the first line break skips the status line. On a last line without a break, end
    // is npos: substr then takes the rest and the loop stops.
    for (std::size_t at = headers.find("\r\n"); at != headers.npos;) {
        const std::size_t start = at + 2;
        const std::size_t end = headers.find("\r\n", start);
        const std::string_view line = headers.substr(start, end - start);
        // The 12 bytes dropped are the 11 of the name and its colon.
        if (NameIs(line, "retry-after")) return TrimmedValue(line.substr(12));
        at = end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::seconds> RetryAfterPause(std::string_view headers,
                                                    std::chrono::system_clock::time_point now) {
    const int status = StatusCode(headers);
    if (status != 429 && status != 503) return std::nullopt;
    const std::optional<std::string_view> value = RetryAfterValue(headers);
    if (!value) return std::nullopt;
    const long longest = kLongestRetryAfter.count();
    if (IsDigits(*value)) {
        // Saturating at the longest pause, so no count of digits can overflow.
        long seconds = 0;
        // "999" goes 9, then min(99, 60) = 60, then min(609, 60) = 60.
        for (const char c : *value) seconds = std::min(seconds * 10 + (c - '0'), longest);
        return std::chrono::seconds(seconds);
    }
    const std::optional<std::time_t> date = HttpDateTime(*value);
    if (!date) return std::nullopt;
    const long seconds = static_cast<long>(*date - std::chrono::system_clock::to_time_t(now));
    // A date already past gives a negative difference and so a pause of 0; one 90 seconds ahead
    // gives 60.
    return std::chrono::seconds(std::clamp(seconds, 0L, longest));
}

}  // namespace qm
