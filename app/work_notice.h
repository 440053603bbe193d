// The notice that long work has ended while the user looked elsewhere. Each desktop has its own
// way, and one of them is built in (app/CMakeLists.txt).
#pragma once

#include <QString>

class QWidget;

namespace qm {

// Tells the user how the work ended (its final status) outside the window, and marks the window
// as wanting attention (RequestAttention), whatever becomes of the notice. Window thread only.
// - Linux (work_notice_dbus.cpp): a desktop notification (org.freedesktop.Notifications, Notify)
//   with the program's name and icon; without a session bus or a notification service only the
//   window is marked.
// - Windows (work_notice_tray.cpp): a notice from the program's icon in the notification area.
//   The icon stays there until the user comes back to the program, as the flashing button does,
//   and clicking the notice or the icon brings the window forward.
void NoticeWorkEnded(QWidget& window, const QString& finalStatus);

}  // namespace qm
