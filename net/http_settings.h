// The limits and trust of one HTTP request, and what a caller may learn about how it ended.
// HttpRequest without settings uses a default-made HttpSettings, whose member defaults below are
// the only place the program's limits are written; the overload that takes settings is for the
// program's own callers that need the outcome (the harvest jobs) and for tests, which shorten
// the limits or trust a certificate made at test time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/http_request.h"

namespace qm {

struct HttpSettings {
    // A PEM file of certificates to trust; empty: none. On Linux they are trusted in addition to
    // the system's trust store. On Windows the file takes the store's place for the request: only
    // its certificates are trusted (Schannel takes a CA file as the whole set of roots).
    std::string extraCaFile{};
    // Giving up on a connection that is not made within this time.
    long connectTimeoutMs = 30'000;
    // Giving up on a transfer that moves less than one byte a second for this many seconds.
    long lowSpeedSeconds = 60;
    // The whole request, redirects included, ends after this time whatever the server does.
    long totalTimeoutMs = 300'000;
    // Body bytes kept per response; the transfer stops there and the page is what arrived. A
    // compressed body's bytes as sent count against it as well as the bytes they decode to, and
    // its decoders may take DecoderMemoryLimit of it besides.
    std::size_t bodyLimitBytes = std::size_t{64} << 20;
};

// The decoders of a compressed body of one response, every layer together, may take at least
// this much memory, whatever its body limit: what any one gzip, deflate, br or zstd stream of a
// forum-sized page needs.
inline constexpr std::size_t kLeastDecoderBytes = std::size_t{512} << 10;

// The memory the decoders of a body with this limit may take (windows and state): half the
// limit, and kLeastDecoderBytes at least. A body whose streams need more is cut there, as one
// longer than its limit.
inline std::size_t DecoderMemoryLimit(std::size_t bodyLimit) {
    return std::max(bodyLimit / 2, kLeastDecoderBytes);
}

// Why a request did not end normally, in the terms its callers tell apart.
enum class HttpFailure {
    None,                 // the transfer ended normally
    CouldNotStart,        // no transfer could be set up (no handle, no cookie store)
    OptionRefused,        // libcurl refused one of the request's options; nothing was sent
    BadAddress,           // the address does not make a URL (no host, say)
    CouldNotResolve,      // the host or proxy name has no address
    CouldNotConnect,      // no connection, or no TLS session, to the host or proxy
    TlsVerification,      // the server's certificate is not trusted or does not name the host
    TimedOut,             // a time limit ran out
    TooLarge,             // the body reached the limit and was cut there
    CutShort,             // the connection closed or was reset before the response was whole
    BadEncoding,          // the body's content encoding could not be decoded
    UnsupportedProtocol,  // a redirect led to a scheme other than http and https
    // The server's bytes were no valid HTTP/1.1 response: bytes that are not a status line (left
    // on a kept connection, say), differing Content-Length values.
    ProtocolError,
    Other,  // anything else; error says what
};

// How a request ended. gotResponse: a whole status line and header block arrived (a 404 or a
// body cut short is a response; one that names differing Content-Length values is not). failure
// and error: why it did not end normally and a sentence saying so (libcurl's message where it has
// one), None and empty when the transfer ended normally.
struct HttpOutcome {
    bool gotResponse = false;
    bool bodyCut = false;  // the body reached the limit and was cut there
    // The transfer failed behind a whole header block: the body ended before its end (closed,
    // reset, timed out, corrupt compression) or a redirect could not be followed. The returned
    // body is what arrived until then.
    bool bodyShort = false;
    HttpFailure failure = HttpFailure::None;
    std::string error{};
};

// HttpRequest with explicit settings; when outcome is given it receives how the request ended.
Bytes HttpRequest(std::string_view address, const HttpOptions& options,
                  const HttpSettings& settings, HttpOutcome* outcome = nullptr);

}  // namespace qm
