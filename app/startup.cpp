#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "app/addresses.h"
#include "app/desktop.h"
#include "app/theme.h"
#include "app/ui_font.h"

namespace qm {

std::string SetUpRunDirectory() {
    QString directory = QCoreApplication::applicationDirPath();
    QDir::setCurrent(directory);
    if (directory.endsWith(QLatin1Char('/'))) directory.chop(1);  // the root directory
    return QDir::toNativeSeparators(directory).toStdString();
}

void MainWindowReady() {
    // The browser first, so the page opens whatever becomes of the look.
    OpenInBrowser(StartPageAddress);
    AttachTheme(kStartTheme);
}

MainWindow& StartUp() {
    UseUiFont();
    auto* window = new MainWindow(SetUpRunDirectory());
    window->CentreOnScreen();
    window->show();
    MainWindowReady();
    return *window;
}

void RunProgram() {
    // The program takes no command line; Qt is given the program's name alone.
    static int argc = 1;
    static char name[] = "quillmarsh";
    static char* argv[] = {name, nullptr};
    // The installed menu entry's name, so a desktop shows the window with the entry's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QM_APP_ID));
    QApplication application(argc, argv);

    StartUp();
    const int code = QApplication::exec();

    // End here, without unwinding: detached job threads may still be using the window and the
    // result list, and ending does not wait for them.
    std::_Exit(code);
}

}  // namespace qm
