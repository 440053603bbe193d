// Closing the window while a harvest runs ends the program at once: the event loop returns and
// the process ends without waiting for the job, whose page never arrives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/desktop.h"
#include "app/startup.h"
#include "support/test_server.h"

namespace qm {
namespace {

// Runs in a child process: the program's own start-up and event loop, with a harvest against a
// server that never answers and the window closed while that harvest waits.
[[noreturn]] void RunProgramClosingDuringHarvest(const std::string& address) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillmarsh";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    SetBrowserOpener([](const QUrl&) {});

    MainWindow& window = StartUp();
    window.findChild<QLineEdit*>("编辑框1")->setText(QString::fromStdString(address));
    window.findChild<QPushButton*>("按钮1")->click();
    QTimer::singleShot(300, &window, [&window] { window.close(); });
    const int code = QApplication::exec();
    std::_Exit(code == 0 ? 42 : 1);
}

TEST(CloseDuringHarvest, ClosingTheWindowEndsTheProgramWithoutWaitingForTheJob) {
    std::atomic<int> requests{0};
    test::RawHttpServer silent([&](const std::string&) {
        ++requests;
        return test::RawAnswer{"", /*thenHold=*/true};
    });

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunProgramClosingDuringHarvest(silent.Url("/p/thread"));

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    ASSERT_EQ(ended, child) << "the program did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(requests, 1);  // the job was waiting for its page when the window closed
}

}  // namespace
}  // namespace qm
