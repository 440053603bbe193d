// The limits of the process-wide cookie store: the ledger that decides when to list the store and
// what to evict, and the libcurl calls that list and evict.
#include "net/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include "net/curl_options.h"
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

// Domains compare without regard to letter case, in libcurl as in the standard; names and paths
// are kept as they stand, so two keys that libcurl may take for one are at worst counted twice.
std::string CookieKey(std::string_view host, std::string_view tailMatch, std::string_view path,
                      std::string_view name) {
    std::string key(host);
    for (const std::string_view field : {tailMatch, path, name}) {
        key += '\t';
        key += field;
    }
    return key;
}

// The host a cookie belongs to, as the ledger keys it: its domain without leading dots, in
// lower case.
std::string CookieHost(std::string_view domain) {
    while (domain.starts_with('.')) domain.remove_prefix(1);
    return LowerAsciiBytes(domain);
}

}  // namespace

bool ParseListedCookie(std::string_view line, long long now, ListedCookie& cookie) {
    std::string_view fields[7];
    if (!SplitFields(line, fields)) return false;
    std::string_view domain = fields[0];
    if (domain.starts_with(kHttpOnlyPrefix)) domain.remove_prefix(kHttpOnlyPrefix.size());
    long long expires = 0;
    const std::string_view expiry = fields[4];
    if (std::from_chars(expiry.data(), expiry.data() + expiry.size(), expires).ec != std::errc{}) {
        return false;
    }

    cookie.host = CookieHost(domain);
    cookie.key = CookieKey(cookie.host, LowerAsciiBytes(fields[1]), fields[2], fields[5]);
    cookie.bytes = fields[5].size() + fields[6].size();
    cookie.secure = EqualsIgnoringCase(fields[3], "true");
    cookie.expired = expires != 0 && expires <= now;
    return true;
}

std::string EvictionLine(std::string_view key, bool secure) {
    std::string_view parts[4];  // host, tail match, path, name
    for (int i = 0; i < 3; ++i) {
        const auto tab = key.find('\t');
        parts[i] = key.substr(0, tab);
        key.remove_prefix(tab == key.npos ? key.size() : tab + 1);
    }
    parts[3] = key;
    const bool tailMatch = parts[1] == "true";
    std::string line = tailMatch ? "." : "";
    line += parts[0];
    line += tailMatch ? "\tTRUE\t" : "\tFALSE\t";
    line += parts[2];
    // Expired at one second past the epoch: libcurl replaces the cookie and then drops it.
    line += secure ? "\tTRUE\t1\t" : "\tFALSE\t1\t";
    line += parts[3];
    line += '\t';
    return line;
}

ArrivingCookie ReadSetCookie(std::string_view value, std::string_view requestHost,
                             std::string_view requestPath) {
    const auto pairEnd = value.find(';');
    const std::string_view pair = value.substr(0, pairEnd);
    const std::string_view name = TrimSpacesAndTabs(pair.substr(0, pair.find('=')));
    std::string_view domain, path;
    bool domainGiven = false, pathGiven = false, secure = false;
    for (std::string_view rest = pairEnd == value.npos ? std::string_view() : value.substr(pairEnd);
         !rest.empty();) {
        rest.remove_prefix(1);  // the ';'
        const std::string_view attribute = rest.substr(0, rest.find(';'));
        rest.remove_prefix(attribute.size());
        const auto equals = attribute.find('=');
        const std::string_view attributeName = TrimSpacesAndTabs(attribute.substr(0, equals));
        const std::string_view attributeValue =
            equals == attribute.npos ? std::string_view()
                                     : TrimSpacesAndTabs(attribute.substr(equals + 1));
        if (EqualsIgnoringCase(attributeName, "domain")) {
            domain = attributeValue;
            domainGiven = true;
        } else if (EqualsIgnoringCase(attributeName, "path")) {
            path = attributeValue;
            pathGiven = true;
        } else if (EqualsIgnoringCase(attributeName, "secure")) {
            secure = true;
        }
    }
    if (!pathGiven) {
        // libcurl's default: the request path up to and with its last "/" before any query.
        const std::string_view beforeQuery = requestPath.substr(0, requestPath.find('?'));
        const auto slash = beforeQuery.rfind('/');
        path = slash == beforeQuery.npos ? std::string_view("/") : beforeQuery.substr(0, slash + 1);
    }
    ArrivingCookie cookie;
    cookie.host = domainGiven ? CookieHost(domain) : LowerAsciiBytes(requestHost);
    cookie.secure = secure;
    if (!name.empty() && !cookie.host.empty()) {
        cookie.key = CookieKey(cookie.host, domainGiven ? "true" : "false", path, name);
    }
    return cookie;
}

bool CookieLedger::NoteResponse(const std::vector<ArrivingCookie>& cookies) {
    ++responses_;
    bool due = listNext_;
    for (std::size_t place = 0; place < cookies.size(); ++place) {
        const ArrivingCookie& cookie = cookies[place];
        if (cookie.host.empty()) {
            proven_ = false;  // not known where it goes: only a listing tells
            due = true;
            continue;
        }
        if (cookie.key.empty()) {
            proven_ = false;  // counted in case libcurl took it, but known only by a listing
        } else {
            evictedSinceListing_.erase(cookie.key);
            const Known known{
                .age = {responses_, place}, .host = cookie.host, .secure = cookie.secure};
            if (!known_.try_emplace(cookie.key, known).second) continue;  // replaced: keeps its age
            arrivedSinceListing_.insert(cookie.key);
        }
        ++total_;
        if (++perHost_[cookie.host] > limits_.perHost) due = true;
    }
    return due || total_ > limits_.total;
}

bool CookieLedger::NeedsListing() const {
    constexpr int kEvictionsBetweenListings = 8;
    return !proven_ || listNext_ || evictionsUnlisted_ >= kEvictionsBetweenListings;
}

std::vector<std::string> CookieLedger::Reconcile(const std::vector<ListedCookie>& listed) {
    std::unordered_map<std::string, Known> found;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedCookie& cookie = listed[i];
        if (cookie.expired) continue;
        // A cookie the ledger did not see arrive under this key came with the latest responses.
        const auto known = known_.find(cookie.key);
        const Age age = known != known_.end() ? known->second.age : Age{responses_, i};
        found.insert_or_assign(cookie.key,
                               Known{.age = age, .host = cookie.host, .secure = cookie.secure});
    }
    proven_ = std::all_of(arrivedSinceListing_.begin(), arrivedSinceListing_.end(),
                          [&](const std::string& key) { return found.contains(key); }) &&
              std::none_of(evictedSinceListing_.begin(), evictedSinceListing_.end(),
                           [&](const std::string& key) { return found.contains(key); });
    known_ = std::move(found);
    perHost_.clear();
    for (const auto& [key, known] : known_) ++perHost_[known.host];
    total_ = known_.size();
    arrivedSinceListing_.clear();
    evictedSinceListing_.clear();
    listNext_ = false;
    evictionsUnlisted_ = 0;
    return Evict();
}

std::vector<std::string> CookieLedger::EvictByCounts() {
    ++evictionsUnlisted_;
    return Evict();
}

std::vector<std::string> CookieLedger::Evict() {
    using Entry = std::unordered_map<std::string, Known>::const_iterator;
    const auto older = [](Entry a, Entry b) { return a->second.age < b->second.age; };
    std::unordered_map<std::string_view, std::vector<Entry>> byHost;
    for (auto it = known_.cbegin(); it != known_.cend(); ++it)
        byHost[it->second.host].push_back(it);

    std::vector<Entry> evicted;
    std::vector<Entry> kept;
    for (auto& [host, cookies] : byHost) {
        std::size_t drop = 0;
        if (cookies.size() > limits_.perHost) {
            drop = cookies.size() - std::min(limits_.perHostKept, cookies.size());
            std::sort(cookies.begin(), cookies.end(), older);
        }
        evicted.insert(evicted.end(), cookies.begin(), cookies.begin() + drop);
        kept.insert(kept.end(), cookies.begin() + drop, cookies.end());
    }
    if (kept.size() > limits_.total) {
        std::sort(kept.begin(), kept.end(), older);
        const std::size_t drop = kept.size() - std::min(limits_.totalKept, kept.size());
        evicted.insert(evicted.end(), kept.begin(), kept.begin() + drop);
    }
    std::sort(evicted.begin(), evicted.end(), older);

    std::vector<std::string> lines;
    for (const Entry entry : evicted) {
        lines.push_back(EvictionLine(entry->first, entry->second.secure));
        --perHost_[entry->second.host];
        --total_;
        evictedSinceListing_.insert(entry->first);
        arrivedSinceListing_.erase(entry->first);
    }
    for (const Entry entry : evicted) known_.erase(entry);
    return lines;
}

namespace {

// The ledger, and the handle through which the store is listed and cookies are evicted. Not the
// handle of the transfer that set the cookies: libcurl 7.88 counts cookies stored while a
// transfer's state lasts and refuses more than 50, edits included.
struct StoreLedger {
    std::mutex mutex;
    CookieLedger ledger;
    std::size_t listings = 0;
    CURL* handle = static_cast<CURL*>(NewCookieStoreHandle());
};

// Never destroyed: job threads may still be fetching while the process ends.
StoreLedger& ProcessLedger() {
    static StoreLedger* const ledger = new StoreLedger;
    return *ledger;
}

// Nothing when libcurl could not list the store: an empty list would read as an empty store.
std::optional<std::vector<ListedCookie>> ListStore(CURL* handle) {
    curl_slist* raw = nullptr;
    const CURLcode code = curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &raw);
    const Slist lines(raw);
    if (code != CURLE_OK) return std::nullopt;
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<ListedCookie> cookies;
    ListedCookie cookie;
    for (const curl_slist* line = lines.get(); line != nullptr; line = line->next) {
        if (ParseListedCookie(line->data, now, cookie)) cookies.push_back(std::move(cookie));
    }
    return cookies;
}

}  // namespace

void SetCookieStoreLimits(const CookieStoreLimits& limits) {
    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    store.ledger.SetLimits(limits);
}

void KeepCookieStoreBounded(const std::vector<ArrivingCookie>& cookies) {
    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    if (!store.ledger.NoteResponse(cookies) || store.handle == nullptr) return;
    std::vector<std::string> evictions;
    if (store.ledger.NeedsListing()) {
        std::optional<std::vector<ListedCookie>> listed = ListStore(store.handle);
        if (!listed) {
            store.ledger.ListAtNextResponse();
            return;
        }
        evictions = store.ledger.Reconcile(*listed);
        ++store.listings;
    } else {
        evictions = store.ledger.EvictByCounts();
    }
    for (const std::string& line : evictions) {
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
    // Without a handle or a listing there is nothing to sum up: the summary stays empty.
    const std::optional<std::vector<ListedCookie>> listed =
        store.handle == nullptr ? std::nullopt : ListStore(store.handle);
    if (!listed) return summary;
    std::unordered_map<std::string, std::size_t> perHost;
    for (const ListedCookie& cookie : *listed) {
        if (cookie.expired) continue;
        ++summary.cookies;
        summary.bytes += cookie.bytes;
        summary.names.push_back(LowerAsciiBytes(cookie.key.substr(cookie.key.rfind('\t') + 1)));
        summary.largestHost = std::max(summary.largestHost, ++perHost[cookie.host]);
    }
    return summary;
}

std::size_t CookieStoreListings() {
    StoreLedger& store = ProcessLedger();
    std::lock_guard lock(store.mutex);
    return store.listings;
}

}  // namespace qm
