// The program's manners towards each server: at most six requests in flight per host (host and
// port) at any time, whichever jobs make them, as browsers keep; a host that asked for a pause
// (Retry-After) gets nothing until the pause is over; a job can be held to one request at a time
// for a host.
//
// Jobs share a host's places fairly: when a place frees, it goes to the waiting job with the
// fewest requests in flight at that host (among equals, the job whose oldest waiting request came
// first), so a job that starts while another has all six places gets one as soon as the first of
// them ends, and never waits for the other job's pages. Within a job, its lowest page goes first.
// These make one order over all of a host's waiters, so a place never stays unused while someone
// waits (host_gate.cpp says why).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The host of an address as the gate tells hosts apart: name and port, as connections do.
std::string HostOf(std::string_view address);

class HostGate {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kPerHost = 6;

    // The gate every job of the process shares. Never destroyed: threads still fetching while
    // the process ends may use it.
    static HostGate& Process();

    explicit HostGate(int perHost = kPerHost) : perHost_(perHost) {}
    HostGate(const HostGate&) = delete;
    HostGate& operator=(const HostGate&) = delete;

    // A place for one request at a host; given back when destroyed.
    class Pass {
      public:
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&&) = delete;
        ~Pass();

      private:
        friend class HostGate;
        Pass(HostGate* gate, std::string host, std::uint64_t job)
            : gate_(gate), host_(std::move(host)), job_(job) {}
        HostGate* gate_;
        std::string host_;
        std::uint64_t job_;
    };

    // A number that names one job in the calls below.
    std::uint64_t NewJob();
    // Waits until the job may send one more request to host, and takes the place. Among its own
    // waiting requests a job's places go to the lowest `order` first (its lowest page).
    Pass Enter(const std::string& host, std::uint64_t job, std::int64_t order = 0);
    // Nothing more is let through to host before now + wait (a longer pause already set stays).
    void Pause(const std::string& host, Clock::duration wait);
    // From now on the job has at most one request in flight at host.
    void OneAtATime(const std::string& host, std::uint64_t job);
    // The job has ended: its limits are forgotten.
    void ForgetJob(std::uint64_t job);
    // How many requests wait for a place at host.
    std::size_t Waiting(const std::string& host);

  private:
    struct JobAtHost {
        int inFlight = 0;
        int limit;
    };
    struct Host {
        int inFlight = 0;
        Clock::time_point pausedUntil{};
        std::map<std::uint64_t, JobAtHost> jobs;
    };
    struct Waiter {
        std::string host;
        std::uint64_t job;
        std::int64_t order;
        std::uint64_t ticket;
    };

    JobAtHost& JobAt(Host& host, std::uint64_t job);
    const Waiter* FirstWaiter(const std::string& hostName, Host& host);
    bool MayEnter(const std::string& host, const Waiter& me);
    void Leave(const std::string& host, std::uint64_t job);
    void DropIdleHosts();

    const int perHost_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Host> hosts_;
    std::vector<Waiter> waiters_;
    std::uint64_t nextJob_ = 1;
    std::uint64_t nextTicket_ = 1;
};

}  // namespace qm
