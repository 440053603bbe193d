// The launcher entry on Linux desktops: a signal on the session bus.
#include <QDBusMessage>
#include <QVariantMap>

#include "app/launcher_entry.h"
#include "app/session_bus.h"

namespace qm {

namespace {

// Docks match the signal by its interface and member; the object path is the sender's choice.
constexpr char kObjectPath[] = "/io/github/quillmarsh/Quillmarsh/LauncherEntry";

}  // namespace

void LauncherEntry::Publish(bool visible, double fraction) {
    QVariantMap properties{{QStringLiteral("progress-visible"), visible}};
    if (visible) properties.insert(QStringLiteral("progress"), fraction);
    QDBusMessage update = QDBusMessage::createSignal(
        QLatin1String(kObjectPath), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    update << QStringLiteral("application://") + desktopFileId_ + QStringLiteral(".desktop")
           << properties;
    // A signal has no answer: whether a dock listens is not known, and nothing depends on it.
    (void)SendOnSessionBus(update);
}

}  // namespace qm
