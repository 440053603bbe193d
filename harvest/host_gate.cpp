// The per-host gate: places, pauses and fair hand-out among jobs.
#include "harvest/host_gate.h"

#include <algorithm>
#include <utility>

#include "net/url.h"

namespace qm {

std::string HostOf(std::string_view address) {
    return UrlHost(address) + ":" + ToText(UrlPort(address));
}

HostGate& HostGate::Process() {
    static HostGate* const gate = new HostGate;
    return *gate;
}

HostGate::Pass::Pass(Pass&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), host_(std::move(other.host_)), job_(other.job_) {}

HostGate::Pass::~Pass() {
    if (gate_ != nullptr) gate_->Leave(host_, job_);
}

std::uint64_t HostGate::NewJob() {
    std::lock_guard lock(mutex_);
    return nextJob_++;
}

HostGate::JobAtHost& HostGate::JobAt(Host& host, std::uint64_t job) {
    return host.jobs.try_emplace(job, JobAtHost{.limit = perHost_}).first->second;
}

// The one order in which a host's waiters go. Among the jobs that may send one more request there
// (below their own limit), the job with the fewest requests in flight at the host goes first, and
// among equals the job whose oldest waiting request came first; within that job, its lowest
// order (page) goes first, first come among equals.
//
// Why nobody can wait for ever: every waiter of the host gets one key, (requests in flight of its
// job, the oldest ticket of its job, its own order, its own ticket), compared as a whole. Tickets
// are never handed out twice, so no two waiters share a key, and keys compared as a whole are a
// strict total order: exactly one waiter is first. The first waiter goes whenever the host has a
// free place; all others wait for it, and nobody waits for anyone behind it, so waits cannot form
// a cycle. (Comparing by requests in flight against other jobs' waiters but by page against the
// job's own did form one: page 8 of a job waited for page 7, page 7 for another job's request that
// came earlier, and that request for page 8, which came earlier still.) The keys are taken afresh
// under the lock at every change, so the first waiter is the same for every thread that looks.
const HostGate::Waiter* HostGate::FirstWaiter(const std::string& hostName, Host& host) {
    auto canGo = [&](std::uint64_t job) {
        const JobAtHost& at = JobAt(host, job);
        return at.inFlight < at.limit;
    };
    // The job that goes first: taking the least (in flight, ticket) over single waiters finds it,
    // as each job's least pair is the one of its oldest waiter. Nothing here allocates.
    const Waiter* firstOfJobs = nullptr;
    auto key = [&](const Waiter& w) { return std::pair(JobAt(host, w.job).inFlight, w.ticket); };
    for (const Waiter& w : waiters_) {
        if (w.host != hostName || !canGo(w.job)) continue;
        if (firstOfJobs == nullptr || key(w) < key(*firstOfJobs)) firstOfJobs = &w;
    }
    if (firstOfJobs == nullptr) return nullptr;
    // Its lowest order, first come among equals.
    const Waiter* first = firstOfJobs;
    for (const Waiter& w : waiters_) {
        if (w.host == hostName && w.job == first->job &&
            std::pair(w.order, w.ticket) < std::pair(first->order, first->ticket)) {
            first = &w;
        }
    }
    return first;
}

// True when the host has a free place and the waiter is the first of its waiters.
bool HostGate::MayEnter(const std::string& hostName, const Waiter& me) {
    Host& host = hosts_[hostName];
    if (host.inFlight >= perHost_) return false;
    const Waiter* first = FirstWaiter(hostName, host);
    return first != nullptr && first->ticket == me.ticket;
}

// What may allocate (the pass's copy of the name, the host's and the job's entries, the queue's
// room) happens before the waiter is queued, and a waiter that leaves the queue by a throw takes
// itself out: a waiter left behind would be first for ever and hold everyone up.
HostGate::Pass HostGate::Enter(const std::string& hostName, std::uint64_t job, std::int64_t order) {
    Pass pass(nullptr, hostName, job);
    std::unique_lock lock(mutex_);
    JobAt(hosts_[hostName], job);
    const Waiter me{hostName, job, order, nextTicket_++};
    waiters_.push_back(me);
    const auto leaveQueue = [&] {
        std::erase_if(waiters_, [&me](const Waiter& w) { return w.ticket == me.ticket; });
        // Another waiter may be first now that this one has gone.
        changed_.notify_all();
    };
    try {
        for (;;) {
            const Clock::time_point pausedUntil = hosts_[hostName].pausedUntil;
            if (Clock::now() < pausedUntil) {
                changed_.wait_until(lock, pausedUntil);
                continue;
            }
            if (MayEnter(hostName, me)) break;
            changed_.wait(lock);
        }
    } catch (...) {
        leaveQueue();
        throw;
    }
    leaveQueue();
    Host& host = hosts_[hostName];
    ++host.inFlight;
    ++JobAt(host, job).inFlight;
    pass.gate_ = this;
    return pass;
}

void HostGate::Leave(const std::string& hostName, std::uint64_t job) {
    {
        std::lock_guard lock(mutex_);
        Host& host = hosts_[hostName];
        --host.inFlight;
        --JobAt(host, job).inFlight;
    }
    changed_.notify_all();
}

void HostGate::Pause(const std::string& hostName, Clock::duration wait) {
    {
        std::lock_guard lock(mutex_);
        Host& host = hosts_[hostName];
        host.pausedUntil = std::max(host.pausedUntil, Clock::now() + wait);
    }
    changed_.notify_all();
}

void HostGate::OneAtATime(const std::string& hostName, std::uint64_t job) {
    std::lock_guard lock(mutex_);
    JobAt(hosts_[hostName], job).limit = 1;
}

void HostGate::ForgetJob(std::uint64_t job) {
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, host] : hosts_) {
            const auto at = host.jobs.find(job);
            if (at != host.jobs.end() && at->second.inFlight == 0) host.jobs.erase(at);
        }
        DropIdleHosts();
    }
    changed_.notify_all();
}

std::size_t HostGate::Waiting(const std::string& hostName) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.host == hostName; }));
}

// Hosts with nothing in flight, no job limits, nobody waiting and no pause left are forgotten,
// so the gate stays as small as the hosts in use.
void HostGate::DropIdleHosts() {
    const Clock::time_point now = Clock::now();
    std::erase_if(hosts_, [&](const auto& entry) {
        const std::string& name = entry.first;
        const Host& host = entry.second;
        const bool waitedFor = std::any_of(waiters_.begin(), waiters_.end(),
                                           [&](const Waiter& w) { return w.host == name; });
        return host.inFlight == 0 && host.jobs.empty() && !waitedFor && host.pausedUntil <= now;
    });
}

}  // namespace qm
