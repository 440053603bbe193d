#include <QApplication>
#include <cstdlib>

#include "app/startup.h"

int main() {
    // The program takes no command line; Qt is given the program's name alone.
    static int argc = 1;
    static char name[] = "quillmarsh";
    static char* argv[] = {name, nullptr};
    // The installed menu entry's name, so a desktop shows the window with the entry's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QM_APP_ID));
    QApplication application(argc, argv);

    qm::StartUp();
    const int code = QApplication::exec();

    // End here, without unwinding: detached job threads may still be using the window and the
    // result list, and ending does not wait for them.
    std::_Exit(code);
}
