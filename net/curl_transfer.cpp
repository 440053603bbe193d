// One transfer on the thread's kept handle: options, header lines, and the callbacks that keep
// the last response's header block and its body up to the limit.
#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/content_decoding.h"
#include "net/cookie_store.h"
#include "net/curl_options.h"
#include "net/curl_session.h"
#include "net/socket_probe.h"
#include "text/text.h"

namespace qm {

namespace {

constexpr long kMaxRedirects = 20;
constexpr char kProtocols[] = "http,https";

struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// False when libcurl had no memory for the line.
bool Append(Slist& list, const char* line) {
    curl_slist* longer = curl_slist_append(list.get(), line);
    if (longer == nullptr) return false;
    // `longer` is the same list unless it was empty: let go of the old pointer without freeing it.
    static_cast<void>(list.release());
    list.reset(longer);
    return true;
}

// curl reads "Name:" with nothing behind it as "do not send Name", and "Name;" as "send Name with
// an empty value". A line without a colon is not a header line and is left out.
bool ToCurlHeaderLine(std::string_view line, Text& out) {
    const auto colon = line.find(':');
    if (colon == line.npos) return false;
    if (line.find_first_not_of(" \t", colon + 1) == line.npos) {
        out = Text(line.substr(0, colon)) + ";";
    } else {
        out = Text(line);
    }
    return true;
}

// A list that lost a line would send another request than the one asked for: that is noted
// like a refused option.
Slist HeaderList(const std::vector<Text>& lines, CurlOptions& options) {
    Slist list;
    Text curlLine;
    bool whole = true;
    for (const Text& line : lines) {
        if (ToCurlHeaderLine(line, curlLine)) whole = Append(list, curlLine.c_str()) && whole;
    }
    // Lines curl would add on its own; the request carries only what the header text says.
    for (const char* line : {"Expect:", "Accept:", "Content-Type:"}) {
        whole = Append(list, line) && whole;
    }
    if (!whole) options.Note("libcurl could not make the list for CURLOPT_HTTPHEADER");
    return list;
}

// The host and path of the request a response answers.
struct RequestPlace {
    std::string host;
    std::string path;
};

// What the callbacks of one transfer write to.
struct Receiver {
    CURL* handle;
    bool noteCookies;                   // the handle reads and writes the process-wide store
    std::optional<RequestPlace> place;  // of the current response, once a cookie needed it
    TransferResponse response;
    std::size_t bodyLimit;
    bool decodeContent;
    std::optional<std::string> contentLength;   // the value the current header block announced
    std::vector<std::string> contentEncodings;  // the current header block's lists
    std::unique_ptr<ContentDecoder> decoder;    // made at the body's first bytes
    std::size_t wireBytes = 0;                  // the body's bytes as sent, before decoding
    // The outermost encoding's stream had ended and bytes came behind it: the transfer was
    // stopped there, as nothing more could come of the body.
    bool stoppedBehindStreams = false;
};

constexpr std::string_view kSetCookie = "set-cookie:";

// The URL libcurl is at (the last redirect's target during the exchange): host and path, both
// empty when they cannot be told.
RequestPlace CurrentPlace(CURL* handle) {
    const char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK) url = nullptr;
    CURLU* parts = curl_url();
    RequestPlace place;
    char* host = nullptr;
    char* path = nullptr;
    if (parts != nullptr && url != nullptr && curl_url_set(parts, CURLUPART_URL, url, 0) == 0 &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == 0 &&
        curl_url_get(parts, CURLUPART_PATH, &path, 0) == 0) {
        place = {.host = host, .path = path};
    }
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(parts);
    return place;
}

// Counts a cookie for the store's limits as libcurl reads it from its Set-Cookie line.
void NoteArrivingCookie(Receiver& receiver, std::string_view value) {
    if (!receiver.place) receiver.place = CurrentPlace(receiver.handle);
    receiver.response.cookies.push_back(
        ReadSetCookie(value, receiver.place->host, receiver.place->path));
}

constexpr std::string_view kContentEncoding = "content-encoding:";

// Notes the values of a Content-Length line (a comma-separated list counts as so many lines).
// False when one differs from a value announced before in the same header block: such a response
// cannot be framed, and libcurl would take the last value.
bool NoteContentLength(std::string_view line, std::optional<std::string>& announced) {
    constexpr std::string_view kName = "content-length:";
    if (!StartsWithIgnoringCase(line, kName)) return true;
    std::string_view values = line.substr(kName.size());
    for (;;) {
        const auto comma = values.find(',');
        std::string_view value = TrimSpacesAndTabs(values.substr(0, comma));
        while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
        if (!announced) {
            announced = std::string(value);
        } else if (*announced != value) {
            return false;
        }
        if (comma == values.npos) return true;
        values.remove_prefix(comma + 1);
    }
}

// Keeps the last response's header block and body: a new status line (an interim 100 response,
// a redirect that is followed) starts both afresh, and trailers behind the blank line are left
// out. Differing Content-Length values end the transfer (a short count: CURLE_WRITE_ERROR).
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    auto& response = receiver.response;
    const size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        response.headers.clear();
        response.body.clear();
        response.headersComplete = false;
        receiver.contentLength.reset();
        receiver.contentEncodings.clear();
        receiver.decoder.reset();
        receiver.wireBytes = 0;
        receiver.place.reset();
    } else if (response.headersComplete) {
        return length;  // a trailer: libcurl reads no cookies there
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (receiver.noteCookies && StartsWithIgnoringCase(line, kSetCookie)) {
        NoteArrivingCookie(receiver, line.substr(kSetCookie.size()));
    }
    if (!NoteContentLength(line, receiver.contentLength)) {
        response.conflictingLengths = true;
        return 0;
    }
    if (StartsWithIgnoringCase(line, kContentEncoding)) {
        receiver.contentEncodings.emplace_back(line.substr(kContentEncoding.size()));
    }
    response.headers += line;
    response.headers += "\r\n";
    if (line.empty()) response.headersComplete = true;
    return length;
}

// Appends the bytes that fit under the limit; false when some did not.
bool KeepBodyBytes(Receiver& receiver, std::string_view bytes) {
    Bytes& body = receiver.response.body;
    const size_t kept = std::min(bytes.size(), receiver.bodyLimit - body.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    body.insert(body.end(), data, data + kept);  // same element type: one block copy
    if (kept < bytes.size()) receiver.response.bodyCut = true;
    return kept == bytes.size();
}

// Keeps the body, decoded when asked for and the header block names encodings we undo. A short
// count makes libcurl end the transfer with CURLE_WRITE_ERROR and close the connection: at the
// limit, at bytes that do not decode, or at bytes behind the end of the streams (a server may
// send those for ever). The limit holds for the bytes as sent as well as for what they decode to,
// so a body that decodes to little or nothing is bounded too, and a body whose decoders need more
// memory than the limit allows them counts as cut at the limit. The body keeps what arrived
// (decoded) until then.
size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    const std::string_view bytes(data, size * count);
    if (receiver.decodeContent && !receiver.decoder) {
        const std::vector<std::string_view> lists(receiver.contentEncodings.begin(),
                                                  receiver.contentEncodings.end());
        receiver.decoder =
            std::make_unique<ContentDecoder>(lists, DecoderMemoryLimit(receiver.bodyLimit));
    }
    if (!receiver.decoder || !receiver.decoder->Decodes()) {
        return KeepBodyBytes(receiver, bytes) ? bytes.size() : 0;
    }
    const std::string_view taken = bytes.substr(0, receiver.bodyLimit - receiver.wireBytes);
    receiver.wireBytes += taken.size();
    const ContentDecoder::Status status = receiver.decoder->Feed(
        taken, [&receiver](std::string_view decoded) { return KeepBodyBytes(receiver, decoded); });
    switch (status) {
        case ContentDecoder::Status::Going:
            if (taken.size() == bytes.size()) return bytes.size();
            receiver.response.bodyCut = true;
            return 0;
        case ContentDecoder::Status::Ended:
            receiver.stoppedBehindStreams = true;
            return 0;
        case ContentDecoder::Status::Corrupt:
            receiver.response.badEncoding = true;
            return 0;
        case ContentDecoder::Status::OverMemoryLimit:
            receiver.response.bodyCut = true;
            receiver.response.decodersOverLimit = true;
            return 0;
        case ContentDecoder::Status::Stopped:
            return 0;
    }
    return 0;
}

void SetRequestShape(CurlOptions& options, const TransferRequest& request, curl_slist* headers) {
    options.Set(CURLOPT_URL, request.url.c_str());
    options.Set(CURLOPT_PROTOCOLS_STR, kProtocols);
    options.Set(CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    options.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    options.Set(CURLOPT_PATH_AS_IS, 1L);
    options.Set(CURLOPT_NOSIGNAL, 1L);
    // No CURLOPT_USERAGENT: the agent is one of the header lines, in the order they give.
    options.Set(CURLOPT_HTTPHEADER, headers);
    options.Set(CURLOPT_FOLLOWLOCATION, request.noRedirect ? 0L : 1L);
    options.Set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // The body comes back as sent; OnBodyBytes undoes the encodings we ask for. "": every
    // encoding this libcurl knows (gzip, deflate, br, zstd: the ones ContentDecoder undoes),
    // written right behind Host.
    options.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (request.decodeContent) options.Set(CURLOPT_ACCEPT_ENCODING, "");

    // An empty proxy text switches off the proxies of the environment as well.
    options.Set(CURLOPT_PROXY, request.proxy ? request.proxy->c_str() : "");
    if (request.proxy) {
        options.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        options.Set(CURLOPT_NOPROXY, "");
        options.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    if (request.body) {
        // A pointer that is never null, so an empty body is still sent as one.
        const char* bytes =
            request.body->empty() ? "" : reinterpret_cast<const char*>(request.body->data());
        options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        options.Set(CURLOPT_POSTFIELDS, bytes);
        if (!request.post) options.Set(CURLOPT_CUSTOMREQUEST, "GET");
    }
}

void SetTrustAndLimits(CurlOptions& options, const HttpSettings& settings) {
    // Certificates are verified on every connection; the system's store stays in use (curl's
    // default CA directory) when a test adds its own authority, except with Schannel (Windows),
    // where the file replaces it. libcurl reuses a kept connection only for a request with the
    // same TLS settings.
    options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.extraCaFile.empty()) {
        options.Set(CURLOPT_CAINFO, settings.extraCaFile.c_str());
    }

    options.Set(CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    options.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    options.Set(CURLOPT_LOW_SPEED_TIME, settings.lowSpeedSeconds);
    options.Set(CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    // No CURLOPT_MAXFILESIZE: it would refuse a long announced body before its header block is
    // complete, and the page is to be the bytes before the limit (cut in OnBodyBytes).
}

// Shuts down the handle's last kept connection when bytes nobody asked for wait on it (or its
// far end has closed it): libcurl's own check before reusing a connection then finds it dead and
// opens a new one. libcurl acts only inside curl_easy_perform, so between two transfers of this
// thread the socket it names is still that connection's.
void ShutDownSpoiledConnection(CURL* h) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK) return;
    if (socket == CURL_SOCKET_BAD) return;
    ShutDownWhenReadable(socket);
}

// What a transfer's result means to the request's callers. Our own refusals end a transfer as a
// failed write, and libcurl 7.88 reports bytes that are not a status line as an unsupported
// protocol ("HTTP/0.9"), which it also reports for a redirect to another scheme: the response's
// own state tells them apart.
HttpFailure FailureOf(CURLcode code, const TransferResponse& response) {
    switch (code) {
        case CURLE_OK:
            // libcurl 7.88 ends a transfer whose connection closed inside the header block
            // without an error.
            return response.headersComplete ? HttpFailure::None : HttpFailure::CutShort;
        case CURLE_FAILED_INIT:
            return HttpFailure::CouldNotStart;
        case CURLE_URL_MALFORMAT:
            return HttpFailure::BadAddress;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpFailure::CouldNotResolve;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PROXY:
            return HttpFailure::CouldNotConnect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
            return HttpFailure::TlsVerification;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::TooLarge;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return HttpFailure::CutShort;
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpFailure::BadEncoding;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return response.headersComplete ? HttpFailure::UnsupportedProtocol
                                            : HttpFailure::ProtocolError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return HttpFailure::ProtocolError;
        case CURLE_WRITE_ERROR:
            if (response.bodyCut) return HttpFailure::TooLarge;
            if (response.conflictingLengths) return HttpFailure::ProtocolError;
            if (response.badEncoding) return HttpFailure::BadEncoding;
            return HttpFailure::Other;
        default:
            return HttpFailure::Other;
    }
}

constexpr char kBadEncodingText[] = "the body does not decode as its Content-Encoding says";

// The failure's sentence: ours where the transfer ended on our own refusal, else libcurl's.
std::string FailureText(CURLcode code, const TransferResponse& response, const char* error) {
    if (code == CURLE_OK && !response.headersComplete) {
        return "the connection closed before a whole header block arrived";
    }
    if (code == CURLE_OK) return {};
    if (code == CURLE_WRITE_ERROR && response.decodersOverLimit) {
        return "the body's decoders needed more memory than its limit allows; it was cut there";
    }
    if (code == CURLE_WRITE_ERROR && response.bodyCut) {
        return "the body reached the limit and was cut there";
    }
    if (code == CURLE_WRITE_ERROR && response.conflictingLengths) {
        return "the response named differing Content-Length values";
    }
    if (code == CURLE_WRITE_ERROR && response.badEncoding) return kBadEncodingText;
    return error[0] != '\0' ? error : curl_easy_strerror(code);
}

// One attempt at the request; freshConnection leaves kept connections aside.
struct Attempt {
    TransferResponse response;
    bool reusedConnection = false;
    long elapsedMs = 0;
};

Attempt Run(CURL* h, bool sharedCookieStore, const TransferRequest& request,
            const HttpSettings& settings, bool freshConnection) {
    CurlOptions options(h);
    const Slist headers = HeaderList(request.headerLines, options);
    Receiver receiver{.handle = h,
                      .noteCookies = sharedCookieStore,
                      .place = {},
                      .response = {},
                      .bodyLimit = settings.bodyLimitBytes,
                      .decodeContent = request.decodeContent,
                      .contentLength = {},
                      .contentEncodings = {},
                      .decoder = {}};
    char error[CURL_ERROR_SIZE] = "";

    options.Note(ResetKeptHandle(h, sharedCookieStore));
    SetRequestShape(options, request, headers.get());
    SetTrustAndLimits(options, settings);
    if (freshConnection) options.Set(CURLOPT_FRESH_CONNECT, 1L);
    // A POST's connections are closed behind their answers, so none is ever reused within the
    // exchange (a 307 or 308 sends it on): libcurl resends a request of any method by itself when
    // a reused connection dies before the answer. It starts on a handle without kept ones.
    if (request.post) options.Set(CURLOPT_FORBID_REUSE, 1L);
    options.Set(CURLOPT_ERRORBUFFER, error);
    options.Set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    options.Set(CURLOPT_HEADERDATA, &receiver);
    options.Set(CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    options.Set(CURLOPT_WRITEDATA, &receiver);

    // A request missing one of its options (its protocols, trust or limits) is not sent.
    const bool refusedBefore = options.Refused();
    const CURLcode performed = refusedBefore ? CURLE_OK : curl_easy_perform(h);
    // Stopped at bytes behind the end of the streams, the body is all there can be: the transfer
    // ended as a body does at its end (below, a stream left unfinished inside still fails it).
    const CURLcode code =
        performed == CURLE_WRITE_ERROR && receiver.stoppedBehindStreams ? CURLE_OK : performed;
    // The error buffer, header list and body end with this call; the kept handle must not point
    // at them until the next request resets it. These options are checked on their own: a
    // request that was sent keeps its outcome whatever happens here.
    CurlOptions release(h);
    release.Set(CURLOPT_ERRORBUFFER, nullptr);
    release.Set(CURLOPT_HTTPHEADER, nullptr);
    if (request.body) release.Set(CURLOPT_POSTFIELDS, nullptr);
    if (release.Refused()) {
        // The whole reset drops every option, ours included. What it may refuse (the cookie
        // store's options) is set again, and checked, before the next request.
        (void)ResetKeptHandle(h, sharedCookieStore);
    }
    if (refusedBefore) {
        return {.response = {.failure = HttpFailure::OptionRefused, .error = options.Refusal()}};
    }

    Attempt attempt{.response = std::move(receiver.response)};
    long newConnections = 0;
    long requestBytes = 0;
    curl_off_t elapsedUs = 0;
    // A count libcurl cannot give is not taken as zero: the connection then counts as new.
    const bool counted = curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &newConnections) == CURLE_OK &&
                         curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes) == CURLE_OK;
    // No new connection is also what a refused connect, an unknown name or a failed TLS
    // handshake leave behind; only a request that went out on none used a kept one.
    attempt.reusedConnection = counted && newConnections == 0 && requestBytes > 0;
    // An unknown time counts as the whole allowance spent, so no second attempt follows.
    attempt.elapsedMs = curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &elapsedUs) == CURLE_OK
                            ? static_cast<long>(elapsedUs / 1000)
                            : settings.totalTimeoutMs;

    TransferResponse& response = attempt.response;
    if (code == CURLE_OK && receiver.decoder &&
        receiver.decoder->Finish() == ContentDecoder::Status::Corrupt) {
        response.badEncoding = true;  // a compressed body that its stream did not finish
    }
    if (!response.cookies.empty()) KeepCookieStoreBounded(response.cookies);
    response.failure = FailureOf(code, response);
    response.error = FailureText(code, response, error);
    if (code == CURLE_OK && response.badEncoding) {
        response.failure = HttpFailure::BadEncoding;
        response.error = kBadEncodingText;
    }
    if (!response.headersComplete) {
        response.headers.clear();
        response.body.clear();
    }
    // Our own limit ends a body where the page is meant to end; any other failure behind a whole
    // header block cut it short.
    response.bodyShort =
        response.headersComplete && (code != CURLE_OK || response.badEncoding) && !response.bodyCut;
    return attempt;
}

// A kept connection that broke before a whole header block arrived, or that held bytes which
// did not read as a status line, says nothing about the server's answer: a GET sent on it is sent
// again on a new connection. Not a POST (it may not be repeated), not a request that went out on
// a new connection or never went out (refused, unknown name, TLS refused), not a time-out (the
// time is spent), not a response discarded for its own framing.
bool WorthSendingAgain(const TransferRequest& request, const Attempt& attempt) {
    const TransferResponse& response = attempt.response;
    return !request.post && attempt.reusedConnection && !response.headersComplete &&
           !response.conflictingLengths && response.failure != HttpFailure::None &&
           response.failure != HttpFailure::TimedOut;
}

}  // namespace

CurlTransfer::CurlTransfer(bool sharedCookieStore)
    : handle_(ThreadCurlHandle(sharedCookieStore)), sharedCookieStore_(sharedCookieStore) {}

std::string CurlTransfer::WhyNotOpen() const {
    const std::string& storeProblem = CookieStoreProblem();
    if (sharedCookieStore_ && !storeProblem.empty()) return "no cookie store: " + storeProblem;
    return "no libcurl handle";
}

TransferResponse CurlTransfer::Perform(const TransferRequest& request,
                                       const HttpSettings& settings) {
    CURL* const h = handle_;

    if (request.post) {
        // A handle of its own, which holds no kept connection: the POST goes out on a new one.
        const std::unique_ptr<CURL, HandleDeleter> once(curl_easy_init());
        if (!once) return {.failure = HttpFailure::CouldNotStart, .error = "no libcurl handle"};
        return std::move(Run(once.get(), sharedCookieStore_, request, settings, false).response);
    }
    ShutDownSpoiledConnection(h);
    Attempt first = Run(h, sharedCookieStore_, request, settings, /*freshConnection=*/false);
    if (!WorthSendingAgain(request, first)) return std::move(first.response);
    // The second attempt gets what is left of the request's time.
    HttpSettings rest = settings;
    rest.totalTimeoutMs = settings.totalTimeoutMs - first.elapsedMs;
    if (rest.totalTimeoutMs <= 0) return std::move(first.response);
    return std::move(Run(h, sharedCookieStore_, request, rest, /*freshConnection=*/true).response);
}

}  // namespace qm
