// The program's button on the desktop's dock or taskbar, with a progress bar drawn over it. Each
// desktop has its own way there, and one of them is built in (app/CMakeLists.txt):
// - Linux docks and taskbars listen on the session bus for the launcher-entry signal (interface
//   com.canonical.Unity.LauncherEntry, member Update), which names the entry by the program's
//   desktop file id (launcher_entry_dbus.cpp). Without a session bus, or with nobody listening, it
//   goes nowhere.
// - Windows draws the bar on the window's taskbar button, set through the shell's taskbar object
//   (ITaskbarList3, launcher_entry_taskbar.cpp). Without a taskbar it goes nowhere.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class QWidget;

namespace qm {

class LauncherEntry : public QObject {
    Q_OBJECT

  public:
    // Progress reaches the desktop at most this often; the value it shows is always the latest.
    static constexpr std::chrono::milliseconds kInterval{250};

    // window: the window whose button shows the bar; desktopFileId: the menu entry's file name
    // without ".desktop". Window thread only.
    LauncherEntry(QWidget& window, const QString& desktopFileId);

    // Shows the bar at fraction (0 to 1): at once when it was hidden, otherwise within kInterval
    // of the last change sent, so a job of thousands of pages sends a few a second at most.
    void ShowProgress(double fraction);
    // Hides the bar at once; a change still waiting is dropped.
    void HideProgress();

  private:
    void SendProgress();
    // Hands the bar's state to the desktop: shown at fraction, or hidden. Defined once per
    // desktop.
    void Publish(bool visible, double fraction);

    QWidget& window_;
    QString desktopFileId_;
    QTimer pending_;
    QElapsedTimer lastSent_;
    double wanted_ = 0;
    double shown_ = 0;
    bool visible_ = false;
};

}  // namespace qm
