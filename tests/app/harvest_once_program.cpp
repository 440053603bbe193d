// The program as the no-bus test and tools/notice_screenshot.sh start it, in a process of its own:
// the real RunProgram with the browser replaced by nothing, the long-work threshold shortened to
// nothing and another window active, so a harvest's end takes the notice's way. Once the window is
// up it harvests the address and page count given as arguments; when the final status shows, it
// prints it (UTF-8), then "attention" if the window asked for the user's attention, and closes the
// window. Exit codes other than the program's own: 2 for a wrong call, 3 for no window, 4 for no
// final status.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/desktop.h"
#include "app/main_window.h"
#include "app/startup.h"

namespace {

QString harvestAddress;
QString harvestPages;
bool attentionRequested = false;

qm::MainWindow* FindMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<qm::MainWindow*>(widget)) return window;
    }
    return nullptr;
}

void PrintWhenDone(qm::MainWindow* window, int triesLeft) {
    const QString status = window->findChild<QLabel*>(QStringLiteral("标签3"))->text();
    if (status.startsWith(QStringLiteral("已采集："))) {
        std::printf("%s\n%s", status.toUtf8().constData(), attentionRequested ? "attention\n" : "");
        std::fflush(stdout);
        window->close();
        return;
    }
    if (triesLeft == 0) std::_Exit(4);
    QTimer::singleShot(20, window, [window, triesLeft] { PrintWhenDone(window, triesLeft - 1); });
}

// Called while RunProgram constructs the QApplication; the timer fires once the event loop runs,
// after start-up has shown the window.
void HarvestOnceTheWindowIsUp() {
    QTimer::singleShot(0, [] {
        qm::MainWindow* window = FindMainWindow();
        if (!window) std::_Exit(3);
        window->SetLongWorkThreshold(std::chrono::milliseconds(0));
        // A window of one pixel in the corner, so a picture of the screen shows nothing of it.
        auto* other = new QWidget;
        other->setGeometry(0, 0, 1, 1);
        other->show();
        other->activateWindow();
        window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(harvestAddress);
        window->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(harvestPages);
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        PrintWhenDone(window, 1000);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(HarvestOnceTheWindowIsUp)

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    harvestAddress = QString::fromUtf8(argv[1]);
    harvestPages = QString::fromUtf8(argv[2]);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qm::SetBrowserOpener([](const QUrl&) {});
    qm::SetAttentionRequester([](QWidget&) { attentionRequested = true; });
    qm::RunProgram();
}
