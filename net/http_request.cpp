// HttpRequest: builds the request texts, runs one transfer, and derives headers and cookies.
#include "net/http_request.h"

#include "net/cookies.h"
#include "net/curl_transfer.h"
#include "net/request_text.h"

namespace qm {

namespace {

constexpr int kHeaderSpaceWhenNoResponse = 5000;

// The agent goes on a line of its own: it ends at the first line break it holds.
Text OneLineAgent(const Text& agent) {
    return TrimBoth(agent.substr(0, agent.find_first_of(std::string_view("\r\n\0", 3))));
}

}  // namespace

Bytes HttpRequest(std::string_view address, const HttpOptions& options) {
    CurlTransfer transfer;
    if (!transfer.IsOpen()) return {};

    Text ownExtraHeaders, ownReturnedHeaders, ownReturnedCookies;
    Bytes ownPostBytes;
    Text& extraHeaders = options.extraHeaders ? *options.extraHeaders : ownExtraHeaders;
    Text& returnedHeaders = options.returnedHeaders ? *options.returnedHeaders : ownReturnedHeaders;
    Text& returnedCookies = options.returnedCookies ? *options.returnedCookies : ownReturnedCookies;
    Bytes& postBytes = options.postBytes ? *options.postBytes : ownPostBytes;

    TransferRequest request{.url = RequestUrl(address),
                            .post = options.method == 1,
                            .agent = OneLineAgent(RequestAgent(extraHeaders)),
                            .proxy = options.proxy,
                            .noRedirect = options.noRedirect,
                            .sharedCookieStore = options.cookies == nullptr};

    AddDefaultHeaders(extraHeaders);
    request.headerLines = HeaderLinesToSend(extraHeaders);
    if (options.cookies && !options.cookies->empty()) {
        const Text cookieLine = "Cookie: " + *options.cookies;
        extraHeaders += "\r\n" + cookieLine;
        // Cookie text with a line break in it would add header lines of its own.
        if (FitsOnOneLine(*options.cookies)) request.headerLines.push_back(cookieLine);
    }

    if (options.method != 0) {
        if (postBytes.empty()) postBytes = ToBytes(options.postText);
        request.body = &postBytes;
    }

    TransferResponse response = transfer.Perform(request);

    // Without a response (refused, unknown name, refused certificate) the header text is blank,
    // as it always was; a response's header block is returned whole, however long.
    returnedHeaders = response.headersComplete ? std::move(response.headers)
                                               : BlankText(kHeaderSpaceWhenNoResponse);
    returnedHeaders = ReplaceSubtext(returnedHeaders, "Set-Cookie",
                                     {.replacement = "Set-Cookie", .caseSensitive = false});
    returnedCookies = CollectResponseCookies(returnedHeaders);
    if (options.cookies) MergeCookies(*options.cookies, returnedCookies);
    return std::move(response.body);
}

}  // namespace qm
