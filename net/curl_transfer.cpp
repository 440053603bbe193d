// libcurl plumbing: process-wide set-up, the shared cookie store, test hooks and one transfer.
#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "net/http_settings.h"

namespace qm {

namespace {

constexpr long kMaxRedirects = 20;
constexpr char kProtocols[] = "http,https";

// libcurl's global set-up, and the one cookie store that every request without caller-managed
// cookies reads and writes. Made on first use and never torn down: job threads may still be
// fetching while the process ends.
class CurlSession {
  public:
    CurlSession() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        if (share_ == nullptr) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlSession::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlSession::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    CURLSH* CookieStore() const { return share_; }

    HttpTestHooks Hooks() {
        std::lock_guard lock(hooksMutex_);
        return hooks_;
    }
    void SetHooks(const HttpTestHooks& hooks) {
        std::lock_guard lock(hooksMutex_);
        hooks_ = hooks;
    }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        if (data < CURL_LOCK_DATA_LAST) static_cast<CurlSession*>(self)->locks_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        if (data < CURL_LOCK_DATA_LAST) static_cast<CurlSession*>(self)->locks_[data].unlock();
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    std::mutex hooksMutex_;
    HttpTestHooks hooks_;
};

CurlSession& Session() {
    static CurlSession* const session = new CurlSession;
    return *session;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist& list, const char* line) {
    if (curl_slist* longer = curl_slist_append(list.get(), line)) {
        list.release();
        list.reset(longer);
    }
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

Slist HeaderList(const std::vector<Text>& lines) {
    Slist list;
    Text curlLine;
    for (const Text& line : lines) {
        if (ToCurlHeaderLine(line, curlLine)) Append(list, curlLine.c_str());
    }
    // Lines curl would add on its own; the request carries only what the header text says.
    Append(list, "Expect:");
    Append(list, "Accept:");
    Append(list, "Content-Type:");
    return list;
}

// Keeps the last response's header block and body: a new status line (an interim 100 response,
// a redirect that is followed) starts both afresh, and trailers behind the blank line are left
// out.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& response = *static_cast<TransferResponse*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        response.headers.clear();
        response.body.clear();
        response.headersComplete = false;
    } else if (response.headersComplete) {
        return length;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    response.headers += line;
    response.headers += "\r\n";
    if (line.empty()) response.headersComplete = true;
    return length;
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& body = static_cast<TransferResponse*>(user)->body;
    const size_t length = size * count;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    body.insert(body.end(), bytes, bytes + length);  // same element type: one block copy
    return length;
}

}  // namespace

void SetHttpTestHooks(const HttpTestHooks& hooks) { Session().SetHooks(hooks); }

CurlTransfer::CurlTransfer() : handle_((Session(), curl_easy_init())) {}

CurlTransfer::~CurlTransfer() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

TransferResponse CurlTransfer::Perform(const TransferRequest& request) {
    CURL* const h = handle_;
    const HttpTestHooks hooks = Session().Hooks();
    const Slist headers = HeaderList(request.headerLines);
    TransferResponse response;

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.noRedirect ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);

    // An empty proxy text switches off the proxies of the environment as well.
    curl_easy_setopt(h, CURLOPT_PROXY, request.proxy ? request.proxy->c_str() : "");
    if (request.proxy) {
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    if (request.body) {
        // A pointer that is never null, so an empty body is still sent as one.
        const char* bytes =
            request.body->empty() ? "" : reinterpret_cast<const char*>(request.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, bytes);
        if (!request.post) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    }

    if (request.sharedCookieStore) {
        curl_easy_setopt(h, CURLOPT_SHARE, Session().CookieStore());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    }

    // Certificates are always verified; the system's store stays in use (curl's default CA
    // directory) when a test adds its own authority.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!hooks.extraCaFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, hooks.extraCaFile.c_str());

    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, hooks.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, hooks.lowSpeedSeconds);

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);

    curl_easy_perform(h);
    if (!response.headersComplete) {
        response.headers.clear();
        response.body.clear();
    }
    return response;
}

}  // namespace qm
