#include "app/long_work.h"

#include <QWidget>
#include <algorithm>

#include "app/qt_text.h"
#include "app/work_notice.h"

namespace qm {

LongWorkWatch::LongWorkWatch(QWidget& window)
    : window_(window), launcher_(window, QStringLiteral(QM_APP_ID)) {}

void LongWorkWatch::JobReported(const JobReport& report) {
    // A job's first report starts its clock; a job whose first report is its last ran no pages.
    const auto entry = jobs_.try_emplace(report.job, Job{.started = Clock::now()}).first;
    if (report.ended) {
        const Clock::time_point started = entry->second.started;
        jobs_.erase(entry);
        ShowProgress();
        WorkEnded(started, TextToQString(report.finalStatus));
        return;
    }
    Job& job = entry->second;
    job.pageCount = std::max<std::int64_t>(report.pageCount, 0);
    job.pagesDone = std::clamp<std::int64_t>(report.pagesDone, 0, job.pageCount);
    ShowProgress();
}

void LongWorkWatch::ShowProgress() {
    // The pages done over the pages of every running job that has a page range.
    std::int64_t done = 0;
    std::int64_t count = 0;
    for (const auto& [name, job] : jobs_) {
        done += job.pagesDone;
        count += job.pageCount;
    }
    if (count > 0) {
        launcher_.ShowProgress(static_cast<double>(done) / static_cast<double>(count));
    } else {
        launcher_.HideProgress();
    }
}

void LongWorkWatch::RunRemoval(const std::function<void()>& removal,
                               const std::function<QString()>& finalStatus) {
    if (removalRunning_) {
        removal();
        return;
    }
    removalRunning_ = true;
    const Clock::time_point started = Clock::now();
    removal();
    removalRunning_ = false;
    WorkEnded(started, finalStatus());
}

void LongWorkWatch::WorkEnded(Clock::time_point started, const QString& finalStatus) {
    // A window that is hidden was closed: the program is ending and nobody waits for a notice.
    if (Clock::now() - started <= threshold_ || !window_.isVisible() || window_.isActiveWindow()) {
        return;
    }
    NoticeWorkEnded(window_, finalStatus);
}

}  // namespace qm
