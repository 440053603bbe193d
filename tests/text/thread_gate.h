// Holds threads until all of them have arrived, so that their per-thread values are alive at
// once. Used instead of std::latch: with this compiler's library on Windows (mingw-w64, GCC 12)
// std::latch's wait can miss its wake-up and hang (seen 1 run in 20 under wine).
#pragma once

#include <condition_variable>
#include <mutex>

namespace qm::test {

class ThreadGate {
  public:
    explicit ThreadGate(int threads) : left_(threads) {}

    void ArriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--left_ == 0) {
            allArrived_.notify_all();
            return;
        }
        allArrived_.wait(lock, [this] { return left_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable allArrived_;
    int left_;
};

}  // namespace qm::test
