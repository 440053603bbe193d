// HttpRequest: fetches one address over HTTP or HTTPS and returns the response body.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace qm {

// Values of HttpOptions::method. Any other value sends a GET that carries the body.
inline constexpr std::int32_t kMethodGet = 0;   // a GET without a body
inline constexpr std::int32_t kMethodPost = 1;  // a POST with the body

// Optional parameters. Pointers are the caller's in/out variables; a null pointer means the
// caller left the parameter out (for cookies and proxy that also changes what the call does).
struct HttpOptions {
    std::int32_t method = kMethodGet;  // see kMethodGet and kMethodPost
    Text postText{};                   // the body, used when postBytes is empty
    Text* cookies = nullptr;           // given: the Cookie line; on return the merged cookies
    Text* returnedCookies = nullptr;
    Text* extraHeaders = nullptr;  // in: extra lines; out: the whole header text that was sent
    Text* returnedHeaders = nullptr;
    bool noRedirect = false;
    Bytes* postBytes = nullptr;
    const Text* proxy = nullptr;  // given: through that proxy (host:port)
};

Bytes HttpRequest(std::string_view address, const HttpOptions& options = {});

}  // namespace qm
