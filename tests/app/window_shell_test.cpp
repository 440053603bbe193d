// WindowShell: the window operations that job threads use. Edit boxes and the status label are
// reached from any thread and speak code page 936; job threads start detached; the wait handles
// events while it sleeps and keeps a request to quit for the outer loop; message boxes.
#include "app/window_shell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/desktop.h"
#include "app/main_window.h"
#include "process_time.h"
#include "test_application.h"

namespace qm {
namespace {

using testing_support::FindControl;
using testing_support::ProcessCpuSeconds;
using namespace std::chrono_literals;

// Drives a shown MainWindow through its Shell(), both directly on the main thread and from other
// threads, and checks the results in the real Qt controls. A call from another thread may need the
// main thread to handle events before it can finish, so the main thread must keep doing so
// meanwhile: through FromJobThread, through WaitHandlingEvents or in the outer event loop. Threads
// started here capture locals and the fixture by reference and are finished before those go away.
constexpr char kTiebaGbk[] = "\xCC\xF9\xB0\xC9";  // 贴吧
constexpr char kDoneGbk[] = "\xCD\xEA\xB3\xC9";   // 完成

class WindowShellTest : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::TestApplication();
        window = std::make_unique<MainWindow>("/tmp");
        window->show();
        // These pointers are borrowed from the window's widget tree and last only as long as the
        // window. If one is missing, the assertion below fails SetUp and the test body is not run.
        address = FindControl<QLineEdit>(*window, "编辑框1");
        pageCount = FindControl<QLineEdit>(*window, "编辑框2");
        status = FindControl<QLabel>(*window, "标签3");
        ASSERT_TRUE(address && pageCount && status);
    }
    // A runner set by a test captures that test's locals by reference, so it must not stay
    // installed after the body ends.
    void TearDown() override { SetMessageBoxRunner({}); }

    // Runs call on a thread of its own while this thread handles events, and gives its result.
    template <typename Call>
    auto FromJobThread(Call call) {
        // The async policy matters: a deferred call would never become ready in the loop below,
        // and would run on this thread at get().
        auto result = std::async(std::launch::async, call);
        // Calling get() straight away would block this thread, and a call that needs the window's
        // thread would then never finish. The zero timeout only looks at the state, so events go
        // on being handled between looks.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return result.wait_for(0s) == std::future_status::ready; }, 10000));
        return result.get();
    }

    Window& Shell() { return window->Shell(); }

    std::unique_ptr<MainWindow> window;
    QLineEdit* address = nullptr;
    QLineEdit* pageCount = nullptr;
    QLabel* status = nullptr;
};

TEST_F(WindowShellTest, ReadsEditBoxesInCodePage936FromAnyThread) {
    address->setText(QStringLiteral("http://bbs.example/p/7 贴吧"));
    pageCount->setText(QStringLiteral("abc"));
    const Text expectedAddress = std::string("http://bbs.example/p/7 ") + kTiebaGbk;

    EXPECT_EQ(Shell().ReadEditBox(EditBox::Address), expectedAddress);
    EXPECT_EQ(Shell().ReadEditBox(EditBox::PageCount), "abc");
    EXPECT_EQ(FromJobThread([this] { return Shell().ReadEditBox(EditBox::Address); }),
              expectedAddress);
    pageCount->clear();
    EXPECT_EQ(FromJobThread([this] { return Shell().ReadEditBox(EditBox::PageCount); }), "");
}

TEST_F(WindowShellTest, SetsTheStatusLabelFromAnyThread) {
    Shell().SetStatusText(std::string("1 ") + kDoneGbk);
    EXPECT_EQ(status->text(), QStringLiteral("1 完成"));
    FromJobThread([this] {
        Shell().SetStatusText(std::string("\xD2\xD1\xB2\xC9\xBC\xAF\xA3\xBA") +
                              "42");  // 已采集：42
        return QThread::currentThread();
    });
    // No events are handled after FromJobThread returns, so the text must have reached the label
    // by then.
    EXPECT_EQ(status->text(), QStringLiteral("已采集：42"));
}

TEST_F(WindowShellTest, StartsDetachedJobThreads) {
    std::promise<std::thread::id> ran;
    auto ranOn = ran.get_future();
    EXPECT_TRUE(Shell().StartJobThread([&ran] { ran.set_value(std::this_thread::get_id()); }));
    // A plain wait, with no event handling: the job has to start and run without help from the
    // window's thread.
    ASSERT_EQ(ranOn.wait_for(10s), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    EXPECT_FALSE(Shell().StartJobThread({}));  // nothing to run: no thread
}

TEST_F(WindowShellTest, WaitHandlesEventsWhileItSleepsUntilWoken) {
    std::atomic<bool> done{false};
    std::thread removal([&] {
        std::this_thread::sleep_for(100ms);
        Shell().SetStatusText("working");  // needs the window's thread to handle events
        std::this_thread::sleep_for(300ms);
        // The flag is set before the wake-up; the other way round, the waiter could wake, still
        // read false and go back to sleep.
        done = true;
        Shell().WakeWaiter();
    });
    const double cpuBefore = ProcessCpuSeconds();
    Shell().WaitHandlingEvents(done);
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    removal.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(status->text(), QStringLiteral("working"));
    EXPECT_LT(cpuUsed, 0.2);  // a loop that polled would burn the whole 0.4 s
}

// Closing the window during the wait, or just before it: the wait goes on handling events until
// its flag is set, and only then does the request to quit end the outer event loop.
TEST_F(WindowShellTest, WindowClosedAroundAWaitEndsTheProgramAfterTheWait) {
    for (const bool closeFromTheWait : {true, false}) {
        SCOPED_TRACE(closeFromTheWait ? "closed during the wait" : "closed before the wait");
        // The first round closed the window, so the second needs it shown again.
        window->show();
        status->clear();
        std::atomic<bool> done{false};
        bool doneWhenWaitReturned = false;
        std::thread removal;
        // The timer fires inside exec() below, so the wait runs nested in the outer event loop,
        // and a quit request has an outer loop to end.
        QTimer::singleShot(0, [&] {
            removal = std::thread([&] {
                if (closeFromTheWait) {
                    // Widgets may be closed only on their own thread, so the call is queued. The
                    // main thread next handles events inside the wait, which is where the close
                    // then happens.
                    QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
                }
                std::this_thread::sleep_for(100ms);
                Shell().SetStatusText("after close");
                done = true;
                Shell().WakeWaiter();
            });
            if (!closeFromTheWait) window->close();
            Shell().WaitHandlingEvents(done);
            // Read as soon as the wait returns: after exec() the flag would be true even if the
            // wait had come back too early.
            doneWhenWaitReturned = done;
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the request to quit got lost, exec() would run on for good; after 10 seconds this
        // ends it with 7, which the check for 0 below reports.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        watchdog.start(10000);
        const int code = QApplication::exec();
        removal.join();
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(doneWhenWaitReturned);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(status->text(), QStringLiteral("after close"));
    }
}

TEST_F(WindowShellTest, MessageBoxHasItsCaptionOneOkButtonNoIconAndNoOwner) {
    int shown = 0;
    // The runner takes the place of showing the box, so nothing waits for a click. The count
    // proves that the expectations inside ran, once for each of the two calls.
    SetMessageBoxRunner([&](QMessageBox& box) {
        ++shown;
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        EXPECT_EQ(box.windowTitle(), QStringLiteral("信息："));
        EXPECT_EQ(box.text(), QStringLiteral("完成"));
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.parentWidget(), nullptr);
        EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    });
    Shell().ShowMessage(kDoneGbk);
    FromJobThread([this] {
        Shell().ShowMessage(kDoneGbk);
        return 0;
    });
    EXPECT_EQ(shown, 2);
}

TEST_F(WindowShellTest, MessageReturnsWhenTheUserClosesTheBox) {
    bool clicked = false;
    // Set up before ShowMessage, which blocks until the box closes; the timer fires in the event
    // loop that runs meanwhile. Had the call returned without waiting, clicked would still be
    // false.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
        clicked = true;
    });
    Shell().ShowMessage(kDoneGbk);
    EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace qm
