// The fetchers, the order they take pages in, the bound on bytes ahead and the hand-over.
#include "harvest/fetch_ahead.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "harvest/retry_after.h"

namespace qm {

FetchAhead::FetchAhead(std::int64_t pageCount, AddressOf addressOf, Fetch fetch, HostGate& gate,
                       Limits limits)
    : pageCount_(pageCount),
      addressOf_(std::move(addressOf)),
      fetch_(std::move(fetch)),
      gate_(gate),
      limits_(limits),
      job_(gate.NewJob()),
      // Until a page proves longer, each fetcher may hold an equal share of the bound.
      aheadLimit_(std::min(limits.pageBytes, LimitWithin(limits.aheadBytes / kFetchers))) {
    const std::int64_t fetchers = std::min<std::int64_t>(kFetchers, pageCount);
    fetchers_.reserve(static_cast<std::size_t>(fetchers));
    for (std::int64_t i = 0; i < fetchers; ++i) {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            fetchers_.emplace_back([this] { RunFetcher(); });
        } catch (...) {
            std::lock_guard lock(mutex_);
            --running_;
            break;  // fewer fetchers; with none, Take fetches each page itself
        }
    }
}

// The pages the job did not take (it ended early) are not asked for any more; requests on their
// way end as usual, within their time limits.
FetchAhead::~FetchAhead() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& fetcher : fetchers_) fetcher.join();
    gate_.ForgetJob(job_);
}

// A throw before a page was claimed ends this fetcher only: the pages go to the others, or to
// the job's own thread once none is left.
void FetchAhead::RunFetcher() {
    try {
        while (FetchOne()) {
        }
    } catch (...) {
    }
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    changed_.notify_all();
}

// Claims a page, reads its address, waits for a place at its host, fetches it and hands it
// over. False when no page is left to fetch. A throw once the page is claimed (no memory for its
// address or body, say) hands it over as failed: no response, nothing to search.
bool FetchAhead::FetchOne() {
    std::optional<Claim> claim;
    PageResponse response;
    bool pausedHost = false;
    try {
        std::unique_lock claimLock(claimMutex_);
        claim = ClaimNext();
        if (!claim) return false;
        const Text address = addressOf_(claim->page);
        claimLock.unlock();
        response = FetchAt(address, *claim, pausedHost);
    } catch (...) {
        if (!claim) throw;
        response = PageResponse{};
    }
    Deliver(*claim, std::move(response), pausedHost);
    return true;
}

// Waits for a place at the page's host and fetches the page; a Retry-After in the answer pauses
// the host (pausedHost).
PageResponse FetchAhead::FetchAt(const Text& address, const Claim& claim, bool& pausedHost) {
    const std::string host = HostOf(address);
    const HostGate::Pass pass = gate_.Enter(host, job_, claim.page);
    PageResponse response = fetch_(address, claim.bodyLimit);
    // The pause starts before the place is given back, so no request slips in between.
    const auto pause = RetryAfterPause(response.headers, std::chrono::system_clock::now());
    if (pause) {
        gate_.Pause(host, *pause);
        gate_.OneAtATime(host, job_);
        pausedHost = true;
    }
    return response;
}

// A body on its way can take half as much again as its size while it grows (its buffer
// doubles), and the decoders of a compressed body may take half its limit (DecoderMemoryLimit;
// a body whose decoders need more is cut, as one longer than its limit): a request ahead counts
// as twice its limit. (A limit below twice kLeastDecoderBytes, which only bounds far smaller than
// the program's give, lets the decoders take up to that least amount instead.)
std::size_t FetchAhead::Reservation(std::size_t bodyLimit) { return 2 * bodyLimit; }

// The largest body limit whose reservation fits in room.
std::size_t FetchAhead::LimitWithin(std::size_t room) { return room / 2; }

// The largest limit of a request ahead: the one whose reservation is the whole bound.
std::size_t FetchAhead::BigAheadLimit() const {
    return std::min(limits_.pageBytes, LimitWithin(limits_.aheadBytes));
}

// Half a share while pages fit their shares; the whole big limit once one did not.
std::size_t FetchAhead::SmallestAheadLimit() const {
    return aheadLimit_ < BigAheadLimit() ? aheadLimit_ / 2 : aheadLimit_;
}

bool FetchAhead::AllRequested() const { return requestAgain_.empty() && nextPage_ > pageCount_; }

std::int64_t FetchAhead::LowestToRequest() const {
    return requestAgain_.empty() ? nextPage_ : std::min(*requestAgain_.begin(), nextPage_);
}

// Waits until the lowest page still to be requested may go: at once when the job waits for it,
// else when a body limit for it fits within the bound on bytes ahead. nullopt once every page is
// requested and none can come back, and once the job has ended or given up its pages.
std::optional<FetchAhead::Claim> FetchAhead::ClaimNext() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closing_ || abandoned_) return std::nullopt;
        if (AllRequested()) {
            if (inFlight_ == 0) return std::nullopt;
            changed_.wait(lock);
            continue;
        }
        const std::int64_t page = LowestToRequest();
        std::optional<Claim> claim;
        const std::size_t room =
            limits_.aheadBytes - std::min(limits_.aheadBytes, held_ + reserved_);
        if (page == waitingFor_) {
            claim = Claim{page, limits_.pageBytes, /*reserved=*/false};
        } else if (aheadLimit_ > 0 && room >= Reservation(SmallestAheadLimit())) {
            // A page that arrived out of order takes a little of the room: the next request
            // ahead makes do with a little less than a full share rather than wait.
            const std::size_t limit = std::min(aheadLimit_, LimitWithin(room));
            reserved_ += Reservation(limit);
            claim = Claim{page, limit, /*reserved=*/true};
        } else {
            changed_.wait(lock);
            continue;
        }
        if (requestAgain_.erase(page) == 0) ++nextPage_;
        ++inFlight_;
        return claim;
    }
}

// A page that cannot be kept (no memory for its place in the hand-over) gives up the job's pages
// still to come: each is then taken over as failed, and nothing more is asked for.
void FetchAhead::Deliver(const Claim& claim, PageResponse response, bool pausedHost) {
    {
        std::lock_guard lock(mutex_);
        --inFlight_;
        if (claim.reserved) reserved_ -= Reservation(claim.bodyLimit);
        try {
            Keep(claim, std::move(response), pausedHost);
        } catch (...) {
            abandoned_ = true;
        }
    }
    changed_.notify_all();
}

void FetchAhead::Keep(const Claim& claim, PageResponse response, bool pausedHost) {
    if (response.cutAtLimit && claim.bodyLimit < limits_.pageBytes) {
        // Longer than its share: it comes again, and the pages ahead from now on are fetched
        // one at a time with the whole bound; a page longer than that too ends fetching ahead
        // for this job, whose pages then come one after another.
        requestAgain_.insert(claim.page);
        aheadLimit_ = claim.bodyLimit < BigAheadLimit() && aheadLimit_ > 0 ? BigAheadLimit() : 0;
    } else if (pausedHost && sentAgain_.insert(claim.page).second) {
        requestAgain_.insert(claim.page);
    } else {
        const std::size_t buffer = response.body.capacity();
        ready_.emplace(claim.page, std::move(response));
        held_ += buffer;
    }
}

// Without a fetcher left (none could be started, or each ended on a throw) the job's thread
// fetches the page itself. A page that can no longer come (the job's pages were given up) is
// taken over as failed.
PageResponse FetchAhead::Take(std::int64_t page) {
    std::unique_lock lock(mutex_);
    waitingFor_ = page;
    changed_.notify_all();
    while (!ready_.contains(page)) {
        if (abandoned_ && inFlight_ == 0) break;
        if (running_ > 0) {
            changed_.wait(lock);
            continue;
        }
        lock.unlock();
        const bool claimed = FetchOne();
        lock.lock();
        if (!claimed) break;
    }
    waitingFor_ = 0;
    if (!ready_.contains(page)) return PageResponse{};
    auto taken = ready_.extract(page);
    held_ -= taken.mapped().body.capacity();
    lock.unlock();
    changed_.notify_all();
    return std::move(taken.mapped());
}

}  // namespace qm
