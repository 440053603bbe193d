// The limits and trust of one HTTP request, and what a caller may learn about how it ended.
// HttpRequest without settings uses a default-made HttpSettings, whose member defaults below are
// the only place the program's limits are written; the overload that takes settings is for the
// program's own callers that need the outcome (the harvest jobs) and for tests, which shorten
// the limits or trust a certificate made at test time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/http_request.h"

namespace qm {

struct HttpSettings {
    // A PEM file of certificates trusted in addition to the system's trust store; empty: none.
    std::string extraCaFile{};
    // Giving up on a connection that is not made within this time.
    long connectTimeoutMs = 30'000;
    // Giving up on a transfer that moves less than one byte a second for this many seconds.
    long lowSpeedSeconds = 60;
    // The whole request, redirects included, ends after this time whatever the server does.
    long totalTimeoutMs = 300'000;
    // Body bytes kept per response; the transfer stops there and the page is what arrived.
    std::size_t bodyLimitBytes = std::size_t{64} << 20;
};

// How a request ended. gotResponse: a whole status line and header block arrived (a 404 or a
// body cut short is a response; one that names differing Content-Length values is not). curlCode
// and error: libcurl's result and its message, 0 and empty when the transfer ended normally.
struct HttpOutcome {
    bool gotResponse = false;
    bool bodyCut = false;  // the body reached the limit and was cut there
    // The transfer failed behind a whole header block: the body ended before its end (closed,
    // reset, timed out, corrupt compression) or a redirect could not be followed. The returned
    // body is what arrived until then.
    bool bodyShort = false;
    int curlCode = 0;
    std::string error{};
};

// HttpRequest with explicit settings; when outcome is given it receives how the request ended.
Bytes HttpRequest(std::string_view address, const HttpOptions& options,
                  const HttpSettings& settings, HttpOutcome* outcome = nullptr);

}  // namespace qm
