// FakeWindow: the Window interface in plain C++ for tests of the harvesting routines.
//
// It records every status text, job report and message, answers edit-box reads from values the test
// sets, starts real threads (or refuses to, on request) and joins them when it is destroyed, so
// that nothing a test owns is used by a thread after the test ends. WaitHandlingEvents plays the
// window's nested event loop: it runs the events the test posted, on the waiting thread, and
// otherwise sleeps until WakeWaiter or a new event.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "harvest/window.h"

namespace qm {

class FakeWindow : public Window {
  public:
    ~FakeWindow() override { JoinThreads(); }

    void SetEditBox(EditBox box, Text text) {
        std::lock_guard lock(mutex_);
        editBoxes_[box] = std::move(text);
    }
    Text ReadEditBox(EditBox box) override {
        std::lock_guard lock(mutex_);
        return editBoxes_[box];
    }

    void SetStatusText(const Text& text) override { Record(statusTexts_, text); }
    std::vector<Text> StatusTexts() const { return Recorded(statusTexts_); }

    // After RefuseThreads(true), StartJobThread starts nothing and returns false.
    void RefuseThreads(bool refuse) { refuseThreads_ = refuse; }
    bool StartJobThread(std::function<void()> routine) override {
        std::lock_guard lock(mutex_);
        if (refuseThreads_) return false;
        threads_.emplace_back(std::move(routine));
        return true;
    }
    int ThreadsStarted() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(threads_.size());
    }
    // Waits for every thread started so far.
    void JoinThreads() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& thread : threads) thread.join();
    }

    // An event for the next WaitHandlingEvents to run on the waiting thread (a button press
    // during a removal, say).
    void PostEvent(std::function<void()> event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        wake_.notify_all();
    }
    void WaitHandlingEvents(const std::atomic<bool>& done) override {
        std::unique_lock lock(mutex_);
        ++waits_;
        for (;;) {
            while (!events_.empty()) {
                std::function<void()> event = std::move(events_.front());
                events_.pop_front();
                lock.unlock();
                event();
                lock.lock();
            }
            const long wakes = wakes_;
            if (done.load()) return;
            wake_.wait(lock, [&] { return wakes_ != wakes || !events_.empty(); });
        }
    }
    void WakeWaiter() override {
        {
            std::lock_guard lock(mutex_);
            ++wakes_;
        }
        wake_.notify_all();
    }
    int Waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

    void ReportJob(const JobReport& report) override {
        std::lock_guard lock(mutex_);
        jobReports_.push_back(report);
    }
    std::vector<JobReport> JobReports() const {
        std::lock_guard lock(mutex_);
        return jobReports_;
    }

    void ShowMessage(const Text& text) override { Record(messages_, text); }
    std::vector<Text> Messages() const { return Recorded(messages_); }

  private:
    void Record(std::vector<Text>& record, const Text& text) {
        std::lock_guard lock(mutex_);
        record.push_back(text);
    }
    std::vector<Text> Recorded(const std::vector<Text>& record) const {
        std::lock_guard lock(mutex_);
        return record;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<EditBox, Text> editBoxes_;
    std::vector<Text> statusTexts_;
    std::vector<Text> messages_;
    std::vector<JobReport> jobReports_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> events_;
    std::atomic<bool> refuseThreads_{false};
    long wakes_ = 0;
    int waits_ = 0;
};

}  // namespace qm
