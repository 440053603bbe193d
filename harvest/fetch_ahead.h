// Pages in flight for the e-mail job: while the job searches one page, fetcher threads already
// request the next ones, and hand them over strictly in page order.
//
// Roles:
// - the job's thread calls Take(1), Take(2), … and searches each page it gets;
// - up to six fetcher threads, started here and joined when the job is done, each take the lowest
//   page nobody is fetching, read its address (in page order, so an edit of the address box
//   reaches every page whose request is made after it), wait for a place at the page's host
//   (HostGate: six per host across the program) and fetch it on their own kept connection;
// - a hand-over buffer keeps fetched pages until the job takes them.
//
// Memory: pages fetched ahead of the job (held in the buffer, or on their way) take at most
// `aheadBytes`. A request ahead is made with a body limit of its own and reserves twice that limit
// from the bound: the limit, half of it again (a growing body's buffer doubles) and half of it
// for the decoders of a compressed body (their windows); a page longer than its limit, or whose
// decoders need more, is cut there and requested again, so the bound holds however long pages
// are and however they are compressed. The limit is a
// sixth of what the bound allows at first; after a page proved longer, pages ahead are fetched one
// at a time with the whole bound, and after a page longer than that too, not at all. The page
// the job is waiting for is always requested with the full page limit: it is the one page that
// would be in memory without fetching ahead, so nothing ever waits for room.
//
// Politeness: a 429 or 503 answer with Retry-After pauses its host for every job (at most 60 s),
// holds this job to one request at a time there for the rest of the job, and its page is
// requested once more (only once); the answer itself is not searched.
//
// Throws: a throw while a page is fetched (its address read, its place waited for, its body
// made) hands that page over as failed; no throw leaves a fetcher's thread, and a job that stops
// taking pages before the last (a throw on its thread) is not waited for by fetchers that wait
// for room.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "harvest/host_gate.h"
#include "text/text.h"

namespace qm {

// One answer to a page request, as the fetch function gives it.
struct PageResponse {
    Bytes body{};
    Text headers{};  // the response's header block, status line first; empty without a response
    // The page got a response and its body was not cut short: it counts as opened.
    bool opened = false;
    bool cutAtLimit = false;  // the body reached the limit the request was made with
};

class FetchAhead {
  public:
    static constexpr int kFetchers = HostGate::kPerHost;

    // Reads the address of a page: called for pages in the order their requests are made.
    using AddressOf = std::function<Text(std::int64_t page)>;
    // Requests one address with a limit on its body; called on the fetcher threads.
    using Fetch = std::function<PageResponse(const Text& address, std::size_t bodyLimit)>;

    struct Limits {
        std::size_t aheadBytes;  // bodies of pages ahead of the job, in all
        std::size_t pageBytes;   // the body limit of one page, as every request has it
    };

    // Starts the fetchers for pages 1 to pageCount (at least 1).
    FetchAhead(std::int64_t pageCount, AddressOf addressOf, Fetch fetch, HostGate& gate,
               Limits limits);
    // Waits for the fetchers. Pages not taken (a job that ended early) are not fetched any more.
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // The job's thread: waits for the page and takes it over. Pages are taken in order, each once.
    // A page that can no longer come is taken over as failed (not opened, no body).
    PageResponse Take(std::int64_t page);

  private:
    struct Claim {
        std::int64_t page;
        std::size_t bodyLimit;
        bool reserved;  // counted against aheadBytes (false: the page the job waits for)
    };

    void RunFetcher();
    bool FetchOne();
    PageResponse FetchAt(const Text& address, const Claim& claim, bool& pausedHost);
    std::optional<Claim> ClaimNext();
    std::int64_t LowestToRequest() const;
    static std::size_t Reservation(std::size_t bodyLimit);
    static std::size_t LimitWithin(std::size_t room);
    std::size_t BigAheadLimit() const;
    std::size_t SmallestAheadLimit() const;
    bool AllRequested() const;
    void Deliver(const Claim& claim, PageResponse response, bool pausedHost);
    void Keep(const Claim& claim, PageResponse response, bool pausedHost);

    const std::int64_t pageCount_;
    const AddressOf addressOf_;
    const Fetch fetch_;
    HostGate& gate_;
    const Limits limits_;
    const std::uint64_t job_;

    // Held while a page is claimed and its address read, so addresses are read in page order.
    std::mutex claimMutex_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t nextPage_ = 1;            // the lowest page never requested
    std::set<std::int64_t> requestAgain_;  // cut ahead of the job, or answered with Retry-After
    std::set<std::int64_t> sentAgain_;     // requested again after a Retry-After
    std::map<std::int64_t, PageResponse> ready_;
    int inFlight_ = 0;
    // The page Take waits for, 0 while the job searches; page 1 from the start, as the job's
    // first call is for it.
    std::int64_t waitingFor_ = 1;
    std::size_t reserved_ = 0;  // reservations of the requests ahead on their way
    std::size_t held_ = 0;      // the buffers of the bodies in ready_
    std::size_t aheadLimit_;    // the body limit a request ahead is made with
    int running_ = 0;           // fetcher threads that have not ended
    bool closing_ = false;      // the job has ended: nothing more is claimed
    bool abandoned_ = false;    // a page could not be kept: the pages still to come fail

    std::vector<std::thread> fetchers_;
};

}  // namespace qm
