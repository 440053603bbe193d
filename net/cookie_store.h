// Limits on the process-wide cookie store, the one libcurl share that every request without
// caller-managed cookies reads and writes.
//
// libcurl 7.88 already refuses a cookie whose name and value together exceed 4,096 bytes (and a
// Set-Cookie line over 5,000 bytes), stores at most 50 cookies of one response and sends at most
// 150 per request; it keeps any number of cookies in all. So a server that sets new names on
// every page would make the store, and the work of every later request, grow without end. The
// store is therefore held to a number of cookies per host and in all: when a host passes its
// limit its oldest cookies are dropped down to a lower mark, and likewise for the whole store.
// "Oldest" is the order in which cookies were first stored; a cookie that is replaced keeps its
// place, as libcurl keeps its creation time.
//
// The store knows its size without asking libcurl: each Set-Cookie line a transfer reads is
// counted as it arrives, by the domain, path and name libcurl tells cookies apart by (a name seen
// before replaces its cookie). Only when those counts take a host or the whole store past its
// limit is anything evicted: the oldest cookies are overwritten with expired ones of the same
// domain, path and name, which libcurl drops. Listing the store (CURLINFO_COOKIELIST, which
// formats every cookie as text) is the costly part, so it happens only at an eviction, and only
// where the ledger's knowledge is not proven (CookieLedger); each listing sets the counts right.
// The per-host lower mark leaves room for two more responses of the 50 cookies libcurl takes at
// most before the next eviction.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qm {

struct CookieStoreLimits {
    std::size_t perHost = 180;     // a host with more keeps its newest perHostKept
    std::size_t perHostKept = 80;  // what a host over its limit keeps
    std::size_t total = 3000;      // a store with more keeps its newest totalKept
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
    std::string host;  // the domain, lower case, without a leading dot
    // What libcurl tells cookies apart by: the domain (as host), the tail match ("true" or
    // "false"), the path and the name, these two as they stand; tab-separated.
    std::string key;
    std::size_t bytes = 0;  // name and value
    bool secure = false;
    bool expired = false;
};

// Reads one line of CURLINFO_COOKIELIST; false for a line that is not a cookie.
bool ParseListedCookie(std::string_view line, long long now, ListedCookie& cookie);

// The line that overwrites the cookie of this key with an expired, empty one. A secure cookie
// can only be overwritten by a secure one.
std::string EvictionLine(std::string_view key, bool secure);

// A cookie as a response sets it, known by the host and key libcurl will list it under.
struct ArrivingCookie {
    std::string host;  // lower case; empty when the request's host could not be told
    std::string key;   // as ListedCookie's; empty for a line that names no cookie
    bool secure = false;
};

// Reads the value of one Set-Cookie line of a response to a request for requestHost and
// requestPath (the URL's path, its query allowed): the domain (its Domain attribute, else the
// host), the path (its Path attribute, else the request path up to its last "/") and the name.
ArrivingCookie ReadSetCookie(std::string_view value, std::string_view requestHost,
                             std::string_view requestPath);

// The bookkeeping behind the limits, without libcurl: the cookies each host and the whole store
// hold, counted as they arrive and set right at each listing, and the order in which they were
// first stored. Not thread-safe; the process-wide instance is guarded by a mutex.
//
// When an eviction is due, the ledger chooses it from what it knows, and the store is listed
// first only when that knowledge is not proven: before the first listing, after a line whose
// cookie the ledger cannot name (no name, no host), when the last listing did not hold every
// cookie that had arrived since the listing before it (libcurl refused one, or keeps it under
// another key) or still held one that was evicted, and after eight evictions without a listing.
class CookieLedger {
  public:
    explicit CookieLedger(CookieStoreLimits limits = {}) : limits_(limits) {}
    void SetLimits(const CookieStoreLimits& limits) { limits_ = limits; }
    const CookieStoreLimits& Limits() const { return limits_; }

    // The cookies one response set, in order. True when an eviction is due: a host or the whole
    // store is past its limit by the counts, or the store must be listed anyway.
    bool NoteResponse(const std::vector<ArrivingCookie>& cookies);

    // Whether the due eviction needs the store listed first (Reconcile), rather than chosen
    // from the counts alone (EvictByCounts).
    bool NeedsListing() const;

    // Takes the store as listed, in libcurl's order, and returns the eviction lines of the
    // cookies to evict, oldest first. Afterwards the ledger counts what remains.
    std::vector<std::string> Reconcile(const std::vector<ListedCookie>& listed);

    // The eviction lines of the cookies to evict, oldest first, chosen from the counts.
    std::vector<std::string> EvictByCounts();

    // An eviction did not happen (libcurl refused it): the store holds more than the ledger
    // counts, so the next response that sets cookies has it listed again.
    void ListAtNextResponse() { listNext_ = true; }

  private:
    // When a cookie was first stored: the response that set it, then its place there (or in
    // the listing, for a cookie the ledger did not see arrive).
    struct Age {
        unsigned long long response = 0;
        std::size_t place = 0;
        bool operator<(const Age& other) const {
            return response != other.response ? response < other.response : place < other.place;
        }
    };
    struct Known {
        Age age;
        std::string host;
        bool secure = false;
    };

    // Drops the oldest cookies of each host over its limit, then of the store over its limit.
    std::vector<std::string> Evict();

    CookieStoreLimits limits_;
    unsigned long long responses_ = 0;
    std::size_t total_ = 0;
    std::unordered_map<std::string, std::size_t> perHost_;
    std::unordered_map<std::string, Known> known_;  // by key
    // What the next listing checks the ledger's knowledge against.
    std::unordered_set<std::string> arrivedSinceListing_;
    std::unordered_set<std::string> evictedSinceListing_;
    bool proven_ = false;  // the last listing held what the ledger expected
    bool listNext_ = false;
    int evictionsUnlisted_ = 0;
};

// Sets the limits of the process-wide store; they apply from the next response on.
void SetCookieStoreLimits(const CookieStoreLimits& limits);

// Called after an exchange on a handle attached to the process-wide store, with the cookies its
// responses (redirects included) set: evicts what the limits demand.
void KeepCookieStoreBounded(const std::vector<ArrivingCookie>& cookies);

// Removes every cookie of the process-wide store; its limits stay. False when libcurl refused.
bool EmptyCookieStore();

// Lists the process-wide store.
CookieStoreSummary SummariseCookieStore();

// How often the process-wide store was listed to keep it within its limits.
std::size_t CookieStoreListings();

}  // namespace qm
