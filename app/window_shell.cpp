#include "app/window_shell.h"

#include <QCoreApplication>
#include <QEvent>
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

namespace {

// While a handler waits inside the window's thread, closing the window must not end that wait:
// the request to quit is held back and put in the queue again for the outer event loop, so the
// program ends only after the waiting handler has returned.
class QuitDeferral : public QObject {
  public:
    QuitDeferral() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitDeferral() override {
        QCoreApplication::instance()->removeEventFilter(this);
        if (quitRequested_) {
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            quitRequested_ = true;
            return true;
        }
        return false;
    }

  private:
    bool quitRequested_ = false;
};

}  // namespace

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
    OnWindowThread([this, &text] { controls_.status->setText(TextToQString(text)); });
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
    QuitDeferral deferral;
    QEventLoop loop;
    waits_.push_back(&loop);
    // The loop sleeps until an event arrives; WakeWaiter ends each pass so the flag is tested.
    while (!done.load()) loop.exec();
    waits_.pop_back();
}

void WindowShell::WakeWaiter() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (QEventLoop* loop : waits_) loop->quit();
        },
        Qt::QueuedConnection);
}

void WindowShell::ShowMessage(const Text& text) {
    OnWindowThread([&text] { ShowMessageBox(text); });
}

}  // namespace qm
