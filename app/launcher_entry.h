// The program's entry on the desktop's dock or taskbar, with a progress bar drawn over it. Docks
// and taskbars of the major desktops listen on the session bus for the launcher-entry signal
// (interface com.canonical.Unity.LauncherEntry, member Update), which names the entry by the
// program's desktop file id. Without a session bus, or with nobody listening, it goes nowhere.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>

namespace qm {

class LauncherEntry : public QObject {
    Q_OBJECT

  public:
    // Progress reaches the bus at most this often; the value it shows is always the latest.
    static constexpr std::chrono::milliseconds kInterval{250};

    // desktopFileId: the menu entry's file name without ".desktop". Window thread only.
    explicit LauncherEntry(const QString& desktopFileId);

    // Shows the bar at fraction (0 to 1): at once when it was hidden, otherwise within kInterval
    // of the last signal, so a job of thousands of pages sends a few signals a second at most.
    void ShowProgress(double fraction);
    // Hides the bar at once; a change still waiting is dropped.
    void HideProgress();

  private:
    void SendProgress();
    void Send(const QVariantMap& properties);

    QString appUri_;
    QTimer pending_;
    QElapsedTimer lastSent_;
    double wanted_ = 0;
    double shown_ = 0;
    bool visible_ = false;
};

}  // namespace qm
