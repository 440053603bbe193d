// Timing shared by the in-memory benchmarks.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace qm::bench {

// Median processor time (user + system, so page faults count) of `runs` calls, in seconds.
// Processor time rather than wall time: the benchmarks often share a small machine.
template <typename Work>
double MedianSeconds(int runs, Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const std::clock_t start = std::clock();
        work();
        times.push_back(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace qm::bench
