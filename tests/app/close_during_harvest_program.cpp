// The program as the closing-during-harvest test starts it, in a process of its own: the real
// RunProgram with the browser replaced by nothing. Once the window is up it harvests the address
// given as the first argument, over the page count given as the second (else the box's own "1"),
// and closes the window 300 ms later, while that harvest still waits for its pages. Exit codes
// other than the program's own: 2 for a wrong call, 3 for no window.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "app/desktop.h"
#include "app/main_window.h"
#include "app/startup.h"

namespace {

QString harvestAddress;
QString harvestPages;

qm::MainWindow* FindMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<qm::MainWindow*>(widget)) return window;
    }
    return nullptr;
}

// Called while RunProgram constructs the QApplication; the timer fires once the event loop runs,
// after start-up has shown the window.
void HarvestThenCloseOnceTheWindowIsUp() {
    QTimer::singleShot(0, [] {
        qm::MainWindow* window = FindMainWindow();
        if (!window) std::_Exit(3);
        window->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(harvestAddress);
        if (!harvestPages.isEmpty())
            window->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(harvestPages);
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        QTimer::singleShot(300, window, [window] { window->close(); });
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(HarvestThenCloseOnceTheWindowIsUp)

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    harvestAddress = QString::fromUtf8(argv[1]);
    if (argc == 3) harvestPages = QString::fromUtf8(argv[2]);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qm::SetBrowserOpener([](const QUrl&) {});
    qm::RunProgram();
}
