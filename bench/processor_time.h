// Timing shared by the benchmarks: medians, and processor time of work done in memory.
#pragma once

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace qm::bench {

// Processor time (user + system, so page faults count) of one call, in seconds. Processor time
// rather than wall time: the benchmarks often share a small machine.
template <typename Work>
double ProcessorSeconds(Work& work) {
    const std::clock_t start = std::clock();
    work();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

inline double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median processor time of `runs` calls, in seconds.
template <typename Work>
double MedianSeconds(int runs, Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) times.push_back(ProcessorSeconds(work));
    return Median(std::move(times));
}

// Median processor times of `runs` calls of each, taken in turn (ours, peer, ours, peer, …), so
// that a change in the machine's load falls on both sides alike.
template <typename Ours, typename Peer>
std::pair<double, double> PairedMedianSeconds(int runs, Ours ours, Peer peer) {
    std::vector<double> oursTimes, peerTimes;
    for (int run = 0; run < runs; ++run) {
        oursTimes.push_back(ProcessorSeconds(ours));
        peerTimes.push_back(ProcessorSeconds(peer));
    }
    return {Median(std::move(oursTimes)), Median(std::move(peerTimes))};
}

}  // namespace qm::bench
