// The notice that long work has ended while the user looked elsewhere.
#pragma once

#include <QString>

class QWidget;

namespace qm {

// Sends a desktop notification (org.freedesktop.Notifications, Notify) with the program's name
// and icon and the work's final status as its body, and marks the window as wanting attention.
// Without a session bus or a notification service only the window is marked. Window thread only.
void NoticeWorkEnded(QWidget& window, const QString& finalStatus);

}  // namespace qm
