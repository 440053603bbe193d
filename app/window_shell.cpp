#include "app/window_shell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <system_error>
#include <thread>
#include <type_traits>

#include "app/desktop.h"
#include "app/qt_text.h"

namespace qm {

WindowShell::WindowShell(Controls controls) : controls_(controls) {}

template <typename F>
auto WindowShell::OnWindowThread(F f) -> decltype(f()) {
    using Result = decltype(f());
    if (QThread::currentThread() == thread()) return f();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(this, std::move(f), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

Text WindowShell::ReadEditBox(EditBox box) {
    return OnWindowThread([this, box] {
        switch (box) {
            case EditBox::Address:
                return QStringToText(controls_.address->text());
            case EditBox::PageCount:
                return QStringToText(controls_.pageCount->text());
        }
        return Text();
    });
}

void WindowShell::SetStatusText(const Text& text) {
    OnWindowThread([this, &text] {
        const QString shown = TextToQString(text);
        controls_.status->setText(shown);
        controls_.status->setToolTip(shown);
    });
}

bool WindowShell::StartJobThread(std::function<void()> routine) {
    if (!routine) return false;
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void WindowShell::WaitHandlingEvents(const std::atomic<bool>& done) {
    // Each pass sleeps until an event arrives and handles what has come; WakeWaiter's event ends
    // the pass in which the flag was set. A request to quit handled meanwhile (the window was
    // closed) only marks the outer event loop to end, which it does once this handler returns.
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void WindowShell::WakeWaiter() {
    QMetaObject::invokeMethod(
        this, [] {}, Qt::QueuedConnection);
}

void WindowShell::ReportJob(const JobReport& report) {
    // Queued without waiting, also from the window's thread: the sink sees every report in the
    // order of the calls, and a job never waits for what the desktop makes of it.
    QMetaObject::invokeMethod(
        this,
        [this, report] {
            if (jobReportSink_) jobReportSink_(report);
        },
        Qt::QueuedConnection);
}

void WindowShell::ShowMessage(const Text& text) {
    OnWindowThread([&text] { ShowMessageBox(text); });
}

}  // namespace qm
