// Limits on the process-wide cookie store, the one libcurl share that every request without
// caller-managed cookies reads and writes.
//
// libcurl 7.88 already refuses a cookie whose name and value together exceed 4,096 bytes (and a
// Set-Cookie line over 5,000 bytes), stores at most 50 cookies of one response and sends at most
// 150 per request; it keeps any number of cookies in all. So a server that sets new names on
// every page would make the store, and the work of every later request, grow without end. The
// store is therefore held to a number of cookies per host and in all, as browsers do: when a
// host passes its limit its oldest cookies are dropped down to a lower mark, and likewise for the
// whole store. "Oldest" is the order in which cookies were first stored; a cookie that is
// replaced keeps its place, as libcurl keeps its creation time.
//
// The store is listed (CURLINFO_COOKIELIST) only when a response's Set-Cookie lines could have
// taken a host or the whole store past a limit, so a request that sets no cookies, or few on a
// store far from its limits, costs no listing; an evicted cookie is overwritten with an expired
// one of the same domain, path and name, which libcurl then drops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

struct CookieStoreLimits {
    std::size_t perHost = 180;      // a host with more keeps its newest perHostKept
    std::size_t perHostKept = 150;  // what a host over its limit keeps
    std::size_t total = 3000;       // a store with more keeps its newest totalKept
    std::size_t totalKept = 2700;
};

// What the store holds, as libcurl lists it (expired cookies not counted).
struct CookieStoreSummary {
    std::size_t cookies = 0;
    std::size_t largestHost = 0;       // cookies of the host with the most
    std::size_t bytes = 0;             // names and values
    std::vector<std::string> names{};  // in libcurl's order, lower case
};

// One cookie as libcurl lists it: a line of its cookie-file format.
struct ListedCookie {
    std::string line;  // domain, tail match, path, secure, expiry, name, value; tab-separated
    std::string host;  // the domain, lower case, without a leading dot
    std::string key;   // what libcurl tells cookies apart by: domain, tail match, path, name
    std::size_t bytes = 0;
    bool expired = false;
};

// Reads one line of CURLINFO_COOKIELIST; false for a line that is not a cookie.
bool ParseListedCookie(std::string_view line, long long now, ListedCookie& cookie);

// The line that overwrites a listed cookie with an expired, empty one.
std::string EvictionLine(const ListedCookie& cookie);

// The bookkeeping behind the limits, without libcurl: which responses may have added cookies
// since the store was last listed, and the order in which the listed cookies were first seen.
// Not thread-safe; the process-wide instance is guarded by a mutex.
class CookieLedger {
  public:
    explicit CookieLedger(CookieStoreLimits limits = {}) : limits_(limits) {}
    void SetLimits(const CookieStoreLimits& limits) { limits_ = limits; }
    const CookieStoreLimits& Limits() const { return limits_; }

    // A response from requestHost carried setCookieLines Set-Cookie lines. True when the store
    // must be listed, because they may have taken a host or the whole store past its limit. An
    // empty host (not known, as after a redirect to another host) always asks for a listing.
    bool NoteResponse(std::string_view requestHost, std::size_t setCookieLines);

    // Takes the store as listed, in libcurl's order, and returns the indexes of the cookies to
    // evict, oldest first. Afterwards the ledger counts what remains.
    std::vector<std::size_t> Reconcile(const std::vector<ListedCookie>& listed);

    // An eviction Reconcile asked for did not happen (libcurl refused it): the store holds more
    // than the ledger counts, so the next response that sets cookies has it listed again.
    void ListAtNextResponse() { listNext_ = true; }

  private:
    // When a cookie was first stored: the response that set it, then its place in the listing.
    // libcurl lists the cookies of one host in the order it stored them, so the new cookies of a
    // host are matched, in listing order, to that host's responses by their Set-Cookie lines.
    struct Age {
        unsigned long long response = 0;
        std::size_t place = 0;
        bool operator<(const Age& other) const {
            return response != other.response ? response < other.response : place < other.place;
        }
    };
    // Responses since the last listing that may have set cookies for one domain, in order: the
    // response's number and its Set-Cookie lines.
    struct Pending {
        std::size_t lines = 0;
        std::vector<std::pair<unsigned long long, std::size_t>> responses;
    };

    std::size_t KnownCount(const std::string& host) const;

    CookieStoreLimits limits_;
    unsigned long long responses_ = 0;
    std::size_t knownTotal_ = 0;
    std::size_t pendingTotal_ = 0;
    bool listNext_ = false;
    std::unordered_map<std::string, std::size_t> knownPerHost_;
    // Per host and each parent domain of a responding host: a response may set cookies for any.
    std::unordered_map<std::string, Pending> pendingPerDomain_;
    std::unordered_map<std::string, Age> ageOf_;  // by key
};

// Sets the limits of the process-wide store; they apply from the next response on.
void SetCookieStoreLimits(const CookieStoreLimits& limits);

// Called after an exchange on a handle attached to the process-wide store, whose responses
// (redirects included) carried setCookieLines Set-Cookie lines: evicts what the limits demand.
void KeepCookieStoreBounded(void* handle, std::size_t setCookieLines);

// Removes every cookie of the process-wide store; its limits stay. False when libcurl refused.
bool EmptyCookieStore();

// Lists the process-wide store.
CookieStoreSummary SummariseCookieStore();

}  // namespace qm
