// The notice on Linux desktops: a desktop notification over the session bus.
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "app/desktop.h"
#include "app/session_bus.h"
#include "app/work_notice.h"

namespace qm {

void NoticeWorkEnded(QWidget& window, const QString& finalStatus) {
    const QString appId = QStringLiteral(QM_APP_ID);
    const QString name = QStringLiteral("Quillmarsh");
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id (none), app_icon (the installed icon's name), summary, body, actions
    // (none), hints (the menu entry, so the desktop can group the notice with the program),
    // expire_timeout (-1: the server's default).
    notify << name << 0u << appId << name << finalStatus << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), appId}} << -1;
    // The answer (the notice's id) is not needed; without a notification service the bus answers
    // with an error that nobody waits for.
    (void)SendOnSessionBus(notify);
    RequestAttention(window);
}

}  // namespace qm
