// Start-up: the run directory becomes the current directory, the window appears centred, and
// MainWindowReady asks the browser for the start page once, before the skin step.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <string>
#include <vector>

#include "app/addresses.h"
#include "app/desktop.h"
#include "test_application.h"

namespace qm {
namespace {

TEST(StartUpTest, RunDirectoryWindowThenTheStartPageBeforeTheSkin) {
    QApplication& application = testing_support::TestApplication();
    QDir::setCurrent(QDir::rootPath());
    std::vector<std::string> opened;
    bool skinnedWhenOpened = true;
    SetBrowserOpener([&](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        skinnedWhenOpened = !application.styleSheet().isEmpty();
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
    EXPECT_FALSE(skinnedWhenOpened);
    delete &window;
}

}  // namespace
}  // namespace qm
