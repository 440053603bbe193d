// The program with a given status in 标签3, for pictures of the window: the real RunProgram with
// the browser replaced by nothing; once the window is up, the status given as the only argument
// (UTF-8) is set through the window's own status operation, as a job sets it. Percent-encoded
// bytes in the argument are decoded first, so a Windows command line, which reaches main() in the
// ANSI code page, can carry any status. Exit codes other than the program's own: 2 for a wrong
// call, 3 for no window.
#include <QApplication>
#include <QByteArray>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/desktop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "text/codepage.h"

namespace {

std::string status;

void SetStatusOnceTheWindowIsUp() {
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<qm::MainWindow*>(widget)) {
                window->Shell().SetStatusText(qm::FromUtf16(qm::Utf8ToUtf16(status)));
                return;
            }
        }
        std::_Exit(3);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(SetStatusOnceTheWindowIsUp)

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    status = QByteArray::fromPercentEncoding(argv[1]).toStdString();
    qm::SetBrowserOpener([](const QUrl&) {});
    qm::RunProgram();
}
