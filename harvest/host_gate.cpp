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

// True when the host has a free place, the job is below its own limit there, and no other waiter
// for the host that could also go comes before it: one of the same job with a lower order, or
// one of a job with fewer requests in flight there (or as few, and it came first).
bool HostGate::MayEnter(const std::string& hostName, const Waiter& me) {
    Host& host = hosts_[hostName];
    if (host.inFlight >= perHost_) return false;
    auto canGo = [&](std::uint64_t someJob) {
        const JobAtHost& at = JobAt(host, someJob);
        return at.inFlight < at.limit;
    };
    if (!canGo(me.job)) return false;
    const int mine = JobAt(host, me.job).inFlight;
    for (const Waiter& other : waiters_) {
        if (other.host != hostName || other.ticket == me.ticket || !canGo(other.job)) continue;
        if (other.job == me.job) {
            if (std::pair(other.order, other.ticket) < std::pair(me.order, me.ticket)) return false;
            continue;
        }
        const int theirs = JobAt(host, other.job).inFlight;
        if (theirs < mine || (theirs == mine && other.ticket < me.ticket)) return false;
    }
    return true;
}

HostGate::Pass HostGate::Enter(const std::string& hostName, std::uint64_t job, std::int64_t order) {
    std::unique_lock lock(mutex_);
    const Waiter me{hostName, job, order, nextTicket_++};
    waiters_.push_back(me);
    for (;;) {
        const Clock::time_point pausedUntil = hosts_[hostName].pausedUntil;
        if (Clock::now() < pausedUntil) {
            changed_.wait_until(lock, pausedUntil);
            continue;
        }
        if (MayEnter(hostName, me)) break;
        changed_.wait(lock);
    }
    std::erase_if(waiters_, [&me](const Waiter& w) { return w.ticket == me.ticket; });
    Host& host = hosts_[hostName];
    ++host.inFlight;
    ++JobAt(host, job).inFlight;
    // Another waiter may be next now that this one has gone.
    changed_.notify_all();
    return Pass(this, hostName, job);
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
