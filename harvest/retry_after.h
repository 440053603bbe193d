// What a server's answer says about when to ask it again.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace qm {

// The longest pause a server's Retry-After is honoured for.
inline constexpr std::chrono::seconds kLongestRetryAfter{60};

// The pause a 429 (Too Many Requests) or 503 (Service Unavailable) response asks for in its
// Retry-After line (delay seconds or an HTTP date, measured from now), at most
// kLongestRetryAfter and never negative. nullopt for any other status, and when the response has
// no Retry-After line or its value is neither form. `headers` is the response's header block,
// status line first.
std::optional<std::chrono::seconds> RetryAfterPause(std::string_view headers,
                                                    std::chrono::system_clock::time_point now);

}  // namespace qm
