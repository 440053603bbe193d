// The Window operations that the harvesting routines use, carried out with Qt. Every control
// belongs to the window's thread: a call from another thread is handed to that thread and the
// caller waits until it is done.
#pragma once

#include <QObject>

#include "harvest/window.h"

class QLabel;
class QLineEdit;

namespace qm {

class WindowShell : public QObject, public Window {
    Q_OBJECT

  public:
    struct Controls {
        QLineEdit* address;    // 编辑框1
        QLineEdit* pageCount;  // 编辑框2
        QLabel* status;        // 标签3, StatusLabel
    };

    // Receives the harvest jobs' reports on the window's thread, in the order they were made.
    using JobReportSink = std::function<void(const JobReport&)>;

    // Create on the window's thread; the controls must outlive the shell.
    explicit WindowShell(Controls controls);

    void SetJobReportSink(JobReportSink sink) { jobReportSink_ = std::move(sink); }

    Text ReadEditBox(EditBox box) override;
    void SetStatusText(const Text& text) override;
    bool StartJobThread(std::function<void()> routine) override;
    void WaitHandlingEvents(const std::atomic<bool>& done) override;
    void WakeWaiter() override;
    void ReportJob(const JobReport& report) override;
    void ShowMessage(const Text& text) override;

  private:
    // Runs f on the window's thread: directly when already there, otherwise as a blocking
    // queued call.
    template <typename F>
    auto OnWindowThread(F f) -> decltype(f());

    Controls controls_;
    JobReportSink jobReportSink_;
};

}  // namespace qm
