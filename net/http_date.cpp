// HTTP dates through libcurl's own date parser, which reads every form RFC 9110 asks a
// recipient to accept.
#include "net/http_date.h"

#include <curl/curl.h>

#include <string>

namespace qm {

std::optional<std::time_t> HttpDateTime(std::string_view text) {
    const std::string date(text);  // curl_getdate wants a terminated string
    const std::time_t time = curl_getdate(date.c_str(), nullptr);
    if (time == -1) return std::nullopt;
    return time;
}

}  // namespace qm
