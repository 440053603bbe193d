#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/addresses.h"
#include "app/desktop.h"
#include "app/skin.h"

namespace qm {

std::string SetUpRunDirectory() {
    QString directory = QCoreApplication::applicationDirPath();
    QDir::setCurrent(directory);
    if (directory.endsWith(QLatin1Char('/'))) directory.chop(1);  // the root directory
    return QFile::encodeName(directory).toStdString();
}

void MainWindowReady() {
    // The browser first, so the page opens whatever becomes of the look.
    OpenInBrowser(StartPageAddress);
    AttachSkin(kStartSkin);
}

MainWindow& StartUp() {
    auto* window = new MainWindow(SetUpRunDirectory());
    window->CentreOnScreen();
    window->show();
    MainWindowReady();
    return *window;
}

}  // namespace qm
