// A job thread appends 1,000,000 e-mail-like rows (mostly QQ mail, as forum pages give them;
// 18 bytes on average) while the real window shows the list (offscreen). Prints, on one line: rows
// per second into the store, the longest stall of the window's event loop in milliseconds (a 5 ms
// timer measures how late it fires), and the process's peak resident memory in MB.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kProbeMs = 5;

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Six in ten QQ mail, three in ten a mail portal's user name, one in ten a longer name.
std::string Address(int n) {
    switch (n % 10) {
        case 0:
        case 1:
        case 2:
            return "user" + std::to_string(n) + "@163.com";
        case 3:
            return "wang.xiaoming" + std::to_string(n) + "@example.com";
        default:
            return std::to_string(10000000 + (n * 7919LL) % 1900000000) + "@qq.com";
    }
}

}  // namespace

int main() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "list_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    qm::MainWindow window(".");
    window.show();
    auto* view = window.findChild<QTableView*>();
    qm::ResultList& list = window.Results();

    // How late the probe fires is how long the event loop was busy with something else.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longestStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = std::max(longestStall, now - last - kProbeMs * 1'000'000LL);
        last = now;
    });
    // Like a user watching the newest rows arrive.
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, view, &QTableView::scrollToBottom);
    follow.start(200);

    // The texts are made before the clock runs: what is measured is the store.
    std::atomic<bool> appended{false};
    std::atomic<double> seconds{0};
    const auto job = [&] {
        constexpr int kChunk = 10'000;
        std::vector<std::string> texts;
        std::chrono::steady_clock::duration spent{};
        for (int first = 0; first < kRows; first += kChunk) {
            texts.clear();
            for (int n = first; n < first + kChunk; ++n) texts.push_back(Address(n));
            const auto start = std::chrono::steady_clock::now();
            for (std::string& text : texts) list.AppendRow(std::move(text));
            spent += std::chrono::steady_clock::now() - start;
        }
        seconds = std::chrono::duration<double>(spent).count();
        appended = true;
    };
    // The clock and the job start once the window has been drawn for the first time.
    QTimer::singleShot(300, [&] {
        last = clock.nsecsElapsed();
        probe.start(kProbeMs);
        if (!window.Shell().StartJobThread(job)) QCoreApplication::exit(1);
    });

    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, [&] {
        if (appended && view->model()->rowCount() == kRows) {
            view->scrollToBottom();
            QTimer::singleShot(300, &application, &QCoreApplication::quit);
            finish.stop();
        }
    });
    finish.start(20);
    if (QApplication::exec() != 0) return 1;

    std::printf("%.0f %.1f %.0f\n", kRows / seconds, longestStall / 1e6, PeakResidentKb() / 1024.0);
    return 0;
}
