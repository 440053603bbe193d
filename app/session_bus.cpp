#include "app/session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace qm {

bool SendOnSessionBus(const QDBusMessage& message) {
    // Qt connects once, on first use, and keeps the connection (or the failure) for the process.
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.send(message);
}

}  // namespace qm
