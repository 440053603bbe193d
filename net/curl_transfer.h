// One HTTP exchange on the calling thread's kept libcurl easy handle: the plumbing behind
// HttpRequest.
//
// A connection is reused only when nothing unasked waits on it: bytes a server sent behind a
// response (a stray line break, a script's comment) would be read as the start of the next
// answer. A GET that went out on a reused connection and gets no whole header block, or a
// malformed status line, is sent once more on a fresh connection, since such bytes may also
// arrive while the next request is on its way. A POST is never sent twice: it goes out on a
// handle of its own, on connections that are never reused, so libcurl never resends it either.
//
// Each thread keeps two easy handles for as long as it runs: one that reads and writes the
// process-wide cookie store and one whose cookie engine is never switched on. A handle keeps its
// open connections and TLS sessions between calls, so consecutive requests of one thread to the
// same host and port reuse the connection; every call resets all options first, so each request
// is made only of what it asks for. Connections are never shared between threads: libcurl's
// shared connection cache is not supported with concurrent threads, and a job's pages are fetched
// on its own thread anyway.
#pragma once

#include <string>
#include <vector>

#include "net/cookie_store.h"
#include "net/http_settings.h"
#include "text/text.h"

namespace qm {

struct TransferRequest {
    Text url{};                       // absolute, http or https
    bool post = false;                // the verb: POST, else GET
    const Bytes* body = nullptr;      // null: no body is sent
    std::vector<Text> headerLines{};  // sent in this order, each on a line of its own
    const Text* proxy = nullptr;      // null: direct, whatever the environment says
    bool noRedirect = false;
    // True: ask for every content encoding libcurl knows and return the body with the encodings
    // ContentDecoder undoes undone. False (the header lines name their own Accept-Encoding): the
    // body is returned as it was sent.
    bool decodeContent = true;
};

struct TransferResponse {
    Bytes body{};
    // The final response's status line and header lines, each ended by CR LF, and the blank
    // line that ends them. Empty unless a whole header block arrived.
    Text headers{};
    bool headersComplete = false;
    bool bodyCut = false;  // the body reached the limit and was cut there
    // Cut because its decoders needed more memory than the limit allows (bodyCut is set too).
    bool decodersOverLimit = false;
    // The transfer failed behind a whole header block: the body ended before its end (the
    // connection closed or was reset, the time ran out, its compression was corrupt) or a
    // redirect could not be followed. The body holds what arrived (decoded) until then.
    bool bodyShort = false;
    // The response named differing Content-Length values; it was discarded (no headers, no
    // body), as its framing cannot be trusted.
    bool conflictingLengths = false;
    // The body did not decode as its Content-Encoding says (corrupt, or a stream left
    // unfinished); the body holds what decoded until then.
    bool badEncoding = false;
    // The cookies the responses set, redirects included, as the process-wide store counts them;
    // empty for a handle without the store.
    std::vector<ArrivingCookie> cookies{};
    HttpFailure failure = HttpFailure::None;
    std::string error{};  // what the failure was, in words; empty on success
};

class CurlTransfer {
  public:
    // Takes this thread's handle with or without the shared cookie store.
    explicit CurlTransfer(bool sharedCookieStore);

    // False when no handle could be made; Perform must not be called then.
    bool IsOpen() const { return handle_ != nullptr; }
    // Why no handle could be had, in words.
    std::string WhyNotOpen() const;
    // Sends the request and reads the response whole, within the settings' limits and trust. A
    // transfer that fails part way keeps what arrived until then.
    TransferResponse Perform(const TransferRequest& request, const HttpSettings& settings);

  private:
    void* handle_;
    bool sharedCookieStore_;
};

}  // namespace qm
