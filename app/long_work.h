// Long work seen from outside the window: the pages done of the running e-mail harvests on the
// program's launcher entry, and a notice when a harvest or a removal that ran longer than a
// threshold ends while the window is not the active window.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "app/launcher_entry.h"
#include "harvest/window.h"

class QWidget;

namespace qm {

class LongWorkWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // Work that ran longer than this gives notice when it ends unseen.
    static constexpr std::chrono::milliseconds kDefaultThreshold{10000};

    // window: the window whose activity decides about the notice. Window thread only.
    explicit LongWorkWatch(QWidget& window);

    void SetNoticeThreshold(std::chrono::milliseconds threshold) { threshold_ = threshold; }

    // A harvest job's report (harvest/window.h), on the window's thread in the order reported.
    void JobReported(const JobReport& report);

    // Runs removal (StartRemoval: it returns when the removal has ended) and then, if it ran
    // long, gives notice with finalStatus(). A press while a removal runs starts no removal, so
    // such a call only runs removal.
    void RunRemoval(const std::function<void()>& removal,
                    const std::function<QString()>& finalStatus);

  private:
    struct Job {
        Clock::time_point started;
        std::int64_t pagesDone = 0;
        std::int64_t pageCount = 0;
    };

    void ShowProgress();
    void WorkEnded(Clock::time_point started, const QString& finalStatus);

    QWidget& window_;
    LauncherEntry launcher_;
    std::map<const void*, Job> jobs_;  // the running harvests, by the name each reports
    std::chrono::milliseconds threshold_ = kDefaultThreshold;
    bool removalRunning_ = false;
};

}  // namespace qm
