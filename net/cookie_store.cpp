// The limits of the process-wide cookie store: the ledger that decides when to list the store and
// what to evict, and the libcurl calls that list and evict.
#include "net/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <memory>
#include <mutex>

#include "net/curl_session.h"
#include "text/text.h"

namespace qm {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// The first six tab-separated fields and the rest of the line (the value, which may be empty).
bool SplitFields(std::string_view line, std::string_view (&fields)[7]) {
    for (int i = 0; i < 6; ++i) {
        const auto tab = line.find('\t');
        if (tab == line.npos) return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[6] = line;
    return true;
}

}  // namespace

bool ParseListedCookie(std::string_view line, long long now, ListedCookie& cookie) {
    std::string_view fields[7];
    if (!SplitFields(line, fields)) return false;
    std::string_view domain = fields[0];
    if (domain.starts_with(kHttpOnlyPrefix)) domain.remove_prefix(kHttpOnlyPrefix.size());
    while (domain.starts_with('.')) domain.remove_prefix(1);
    long long expires = 0;
    const std::string_view expiry = fields[4];
    if (std::from_chars(expiry.data(), expiry.data() + expiry.size(), expires).ec != std::errc{}) {
        return false;
    }

    cookie.line = std::string(line);
    cookie.host = LowerAsciiBytes(domain);
    // libcurl 7.88 compares names, domains and paths without regard to letter case.
    cookie.key = cookie.host;
    for (const std::string_view field : {fields[1], fields[2], fields[5]}) {
        cookie.key += '\t';
        cookie.key += LowerAsciiBytes(field);
    }
    cookie.bytes = fields[5].size() + fields[6].size();
    cookie.expired = expires != 0 && expires <= now;
    return true;
}

std::string EvictionLine(const ListedCookie& cookie) {
    std::string_view fields[7];
    SplitFields(cookie.line, fields);
    std::string line;
    for (int i = 0; i < 4; ++i) {
        line += fields[i];
        line += '\t';
    }
    // Expired at one second past the epoch: libcurl replaces the cookie and then drops it.
    line += "1\t";
    line += fields[5];
    line += '\t';
    return line;
}

std::size_t CookieLedger::KnownCount(const std::string& host) const {
    const auto it = knownPerHost_.find(host);
    return it == knownPerHost_.end() ? 0 : it->second;
}

bool CookieLedger::NoteResponse(std::string_view requestHost, std::size_t setCookieLines) {
    ++responses_;
    if (setCookieLines == 0) return false;
    pendingTotal_ += setCookieLines;
    bool mayBeOver =
        listNext_ || requestHost.empty() || knownTotal_ + pendingTotal_ > limits_.total;
    // The host itself and each parent domain: a response may set cookies for any of them.
    std::string domain = LowerAsciiBytes(requestHost);
    while (!domain.empty()) {
        Pending& pending = pendingPerDomain_[domain];
        pending.lines += setCookieLines;
        pending.responses.emplace_back(responses_, setCookieLines);
        if (KnownCount(domain) + pending.lines > limits_.perHost) mayBeOver = true;
        const auto dot = domain.find('.');
        domain = dot == domain.npos ? std::string() : domain.substr(dot + 1);
    }
    return mayBeOver;
}

std::vector<std::size_t> CookieLedger::Reconcile(const std::vector<ListedCookie>& listed) {
    std::unordered_map<std::string, Age> ages;
    std::unordered_map<std::string, std::vector<std::size_t>> byHost;
    // Per host: how many of its new cookies were matched to its responses so far.
    std::unordered_map<std::string, std::size_t> newSoFar;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedCookie& cookie = listed[i];
        if (cookie.expired) continue;
        Age age{.response = responses_, .place = i};  // a response from a host not known
        if (const auto known = ageOf_.find(cookie.key); known != ageOf_.end()) {
            age = known->second;
        } else if (const auto pending = pendingPerDomain_.find(cookie.host);
                   pending != pendingPerDomain_.end()) {
            std::size_t rank = newSoFar[cookie.host]++;
            for (const auto& [response, lines] : pending->second.responses) {
                if (rank < lines) {
                    age.response = response;
                    break;
                }
                rank -= lines;
            }
        }
        ages[cookie.key] = age;
        byHost[cookie.host].push_back(i);
    }
    const auto older = [&](std::size_t a, std::size_t b) {
        return ages[listed[a].key] < ages[listed[b].key];
    };

    std::vector<std::size_t> evicted;
    std::vector<std::size_t> kept;
    for (auto& [host, cookies] : byHost) {
        std::size_t drop = 0;
        if (cookies.size() > limits_.perHost) {
            drop = cookies.size() - std::min(limits_.perHostKept, cookies.size());
            std::sort(cookies.begin(), cookies.end(), older);
        }
        evicted.insert(evicted.end(), cookies.begin(), cookies.begin() + drop);
        kept.insert(kept.end(), cookies.begin() + drop, cookies.end());
    }
    std::sort(kept.begin(), kept.end(), older);
    if (kept.size() > limits_.total) {
        const std::size_t drop = kept.size() - std::min(limits_.totalKept, kept.size());
        evicted.insert(evicted.end(), kept.begin(), kept.begin() + drop);
        kept.erase(kept.begin(), kept.begin() + drop);
    }
    std::sort(evicted.begin(), evicted.end(), older);

    ageOf_.clear();
    knownPerHost_.clear();
    for (const std::size_t i : kept) {
        ageOf_[listed[i].key] = ages[listed[i].key];
        ++knownPerHost_[listed[i].host];
    }
    knownTotal_ = kept.size();
    pendingTotal_ = 0;
    listNext_ = false;
    pendingPerDomain_.clear();
    return evicted;
}

namespace {

// The ledger, and the handle through which the store is listed and cookies are evicted. Not the
// handle of the transfer that set the cookies: libcurl 7.88 counts cookies stored while a
// transfer's state lasts and refuses more than 50, edits included.
struct StoreLedger {
    std::mutex mutex;
    CookieLedger ledger;
    CURL* handle = static_cast<CURL*>(NewCookieStoreHandle());
};

// Never destroyed: job threads may still be fetching while the process ends.
StoreLedger& ProcessLedger() {
    static StoreLedger* const ledger = new StoreLedger;
    return *ledger;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::vector<ListedCookie> ListStore(CURL* handle) {
    curl_slist* raw = nullptr;
    curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &raw);
    const std::unique_ptr<curl_slist, SlistDeleter> lines(raw);
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<ListedCookie> cookies;
    ListedCookie cookie;
    for (const curl_slist* line = lines.get(); line != nullptr; line = line->next) {
        if (ParseListedCookie(line->data, now, cookie)) cookies.push_back(std::move(cookie));
    }
    return cookies;
}

// The host of the exchange's last request, lower case; empty when it cannot be told.
std::string LastRequestHost(CURL* handle) {
    const char* url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
    CURLU* parts = curl_url();
    std::string host;
    char* part = nullptr;
    if (parts != nullptr && url != nullptr && curl_url_set(parts, CURLUPART_URL, url, 0) == 0 &&
        curl_url_get(parts, CURLUPART_HOST, &part, 0) == 0) {
        host = LowerAsciiBytes(part);
    }
    curl_free(part);
    curl_url_cleanup(parts);
    return host;
}

}  // namespace

void SetCookieStoreLimits(const CookieStoreLimits& limits) {
    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    store.ledger.SetLimits(limits);
}

void KeepCookieStoreBounded(void* handle, std::size_t setCookieLines) {
    CURL* const h = handle;
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    // After a redirect the cookies may belong to any host on the way: list the store.
    const std::string host = redirects == 0 ? LastRequestHost(h) : std::string();

    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    if (!store.ledger.NoteResponse(host, setCookieLines) || store.handle == nullptr) return;
    const std::vector<ListedCookie> listed = ListStore(store.handle);
    for (const std::size_t i : store.ledger.Reconcile(listed)) {
        const std::string line = EvictionLine(listed[i]);
        if (curl_easy_setopt(store.handle, CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK) {
            store.ledger.ListAtNextResponse();
            return;
        }
    }
}

bool EmptyCookieStore() {
    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    if (store.handle == nullptr) return false;
    if (curl_easy_setopt(store.handle, CURLOPT_COOKIELIST, "ALL") != CURLE_OK) {
        store.ledger.ListAtNextResponse();
        return false;
    }
    store.ledger = CookieLedger(store.ledger.Limits());
    return true;
}

CookieStoreSummary SummariseCookieStore() {
    CookieStoreSummary summary;
    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    if (store.handle == nullptr) return summary;
    std::unordered_map<std::string, std::size_t> perHost;
    for (const ListedCookie& cookie : ListStore(store.handle)) {
        if (cookie.expired) continue;
        ++summary.cookies;
        summary.bytes += cookie.bytes;
        summary.names.push_back(cookie.key.substr(cookie.key.rfind('\t') + 1));
        summary.largestHost = std::max(summary.largestHost, ++perHost[cookie.host]);
    }
    return summary;
}

}  // namespace qm
