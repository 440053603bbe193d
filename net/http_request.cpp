// HttpRequest: builds the request texts, runs one transfer, and derives headers and cookies.
#include "net/http_request.h"

#include "net/cookies.h"
#include "net/curl_transfer.h"
#include "net/http_settings.h"
#include "net/request_text.h"

namespace qm {

namespace {

// The header text returned when no response arrived: this many spaces, and no header line.
constexpr int kHeaderSpaceWhenNoResponse = 5000;

void Report(const TransferResponse& response, HttpOutcome* outcome) {
    if (outcome == nullptr) return;
    *outcome = {.gotResponse = response.headersComplete,
                .bodyCut = response.bodyCut,
                .bodyShort = response.bodyShort,
                .failure = response.failure,
                .error = response.error};
}

}  // namespace

Bytes HttpRequest(std::string_view address, const HttpOptions& options) {
    return HttpRequest(address, options, HttpSettings{});
}

Bytes HttpRequest(std::string_view address, const HttpOptions& options,
                  const HttpSettings& settings, HttpOutcome* outcome) {
    CurlTransfer transfer(/*sharedCookieStore=*/options.cookies == nullptr);
    if (!transfer.IsOpen()) {
        Report({.failure = HttpFailure::CouldNotStart, .error = transfer.WhyNotOpen()}, outcome);
        return {};
    }

    Text ownExtraHeaders, ownReturnedHeaders, ownReturnedCookies;
    Bytes ownPostBytes;
    Text& extraHeaders = options.extraHeaders ? *options.extraHeaders : ownExtraHeaders;
    Text& returnedHeaders = options.returnedHeaders ? *options.returnedHeaders : ownReturnedHeaders;
    Text& returnedCookies = options.returnedCookies ? *options.returnedCookies : ownReturnedCookies;
    Bytes& postBytes = options.postBytes ? *options.postBytes : ownPostBytes;

    TransferRequest request{.url = RequestUrl(address),
                            .post = options.method == kMethodPost,
                            .proxy = options.proxy,
                            .noRedirect = options.noRedirect};

    const Text agent = RequestAgent(extraHeaders);
    AddDefaultHeaders(extraHeaders);
    const Text cookies = options.cookies ? *options.cookies : Text();
    request.headerLines = RequestHeaderLines(extraHeaders, cookies, agent);
    // A caller that names its own encodings gets the body as the server sent it.
    request.decodeContent = !HasHeaderLine(request.headerLines, "Accept-Encoding");
    if (!cookies.empty()) extraHeaders += "\r\nCookie: " + cookies;

    if (options.method != kMethodGet) {
        if (postBytes.empty()) postBytes = ToBytes(options.postText);
        request.body = &postBytes;
    }

    TransferResponse response = transfer.Perform(request, settings);
    Report(response, outcome);

    // Without a response (refused, unknown name, refused certificate) the header text is
    // kHeaderSpaceWhenNoResponse spaces; a response's header block is returned whole, however
    // long.
    returnedHeaders = response.headersComplete ? std::move(response.headers)
                                               : BlankText(kHeaderSpaceWhenNoResponse);
    returnedHeaders = ReplaceSubtext(returnedHeaders, "Set-Cookie",
                                     {.replacement = "Set-Cookie", .caseSensitive = false});
    returnedCookies = CollectResponseCookies(returnedHeaders);
    if (options.cookies) MergeCookies(*options.cookies, returnedCookies);
    return std::move(response.body);
}

}  // namespace qm
