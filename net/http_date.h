// Dates as HTTP headers write them.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace qm {

// The time an HTTP date names (IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", or the obsolete
// RFC 850 and asctime forms), as seconds since the epoch; nullopt when the text is no date.
std::optional<std::time_t> HttpDateTime(std::string_view text);

}  // namespace qm
