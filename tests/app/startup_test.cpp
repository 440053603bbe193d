// Start-up: the run directory becomes the current directory, the window appears centred, and
// MainWindowReady asks the browser for the start page once, and then puts theme 13 in force.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <string>
#include <vector>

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
    // In the system's own spelling: "\" between folders on Windows.
    EXPECT_EQ(window.Context().runDirectory,
              QDir::toNativeSeparators(programDirectory).toStdString());
    EXPECT_NE(window.Context().runDirectory.back(), QDir::separator().toLatin1());

    EXPECT_TRUE(window.isVisible());
    // The outer 306 x 408 (client area 300 x 380) centred on the tests' 800 x 600 screen:
    // (800 - 306) / 2 = 247 and (600 - 408) / 2 = 96.
    EXPECT_EQ(window.screen()->geometry(), QRect(0, 0, 800, 600)) << "the tests' screen";
    EXPECT_EQ(window.pos(), QPoint(247, 96));
    EXPECT_EQ(window.size(), QSize(300, 380));

    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.com/start?ref=quillmarsh"});
    EXPECT_EQ(themeWhenOpened, 0);  // the browser first, then the theme
    EXPECT_EQ(CurrentTheme(), 13);
    EXPECT_EQ(application.palette().color(QPalette::Window),
              ThemePalette(13)->color(QPalette::Window));
    EXPECT_FALSE(application.styleSheet().isEmpty());
    delete &window;
}

}  // namespace
}  // namespace qm
