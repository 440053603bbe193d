// Start-up: the run directory becomes the current directory, the window appears centred, and
// MainWindowReady asks the browser for the start page once, and then puts theme 13 in force.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <string>
#include <vector>

#include "app/addresses.h"
#include "app/desktop.h"
#include "app/theme.h"
#include "test_application.h"

namespace qm {
namespace {

TEST(StartUpTest, RunDirectoryWindowThenTheStartPageBeforeTheTheme) {
    QApplication& application = testing_support::TestApplication();
    QDir::setCurrent(QDir::rootPath());
    std::vector<std::string> opened;
    ASSERT_EQ(CurrentTheme(), 0);
    int themeWhenOpened = -1;
    SetBrowserOpener([&](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        themeWhenOpened = CurrentTheme();
    });

    MainWindow& window = StartUp();
    SetBrowserOpener({});

    const QString programDirectory = QCoreApplication::applicationDirPath();
    EXPECT_EQ(QDir::currentPath(), programDirectory);
    EXPECT_EQ(window.Context().runDirectory, programDirectory.toStdString());
    EXPECT_NE(window.Context().runDirectory.back(), '/');

    EXPECT_TRUE(window.isVisible());
    const QRect screen = window.screen()->geometry();
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - MainWindow::kOuterWidth) / 2,
                                   screen.y() + (screen.height() - MainWindow::kOuterHeight) / 2));

    EXPECT_EQ(opened, std::vector<std::string>{StartPageAddress});
    EXPECT_EQ(themeWhenOpened, 0);  // the browser first, then the theme
    EXPECT_EQ(CurrentTheme(), kStartTheme);
    EXPECT_EQ(application.palette().color(QPalette::Window),
              ThemePalette(kStartTheme)->color(QPalette::Window));
    EXPECT_FALSE(application.styleSheet().isEmpty());
    delete &window;
}

}  // namespace
}  // namespace qm
