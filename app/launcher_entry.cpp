#include "app/launcher_entry.h"

#include <QDBusMessage>

#include "app/session_bus.h"

namespace qm {

namespace {

// Docks match the signal by its interface and member; the object path is the sender's choice.
constexpr char kObjectPath[] = "/io/github/quillmarsh/Quillmarsh/LauncherEntry";

}  // namespace

LauncherEntry::LauncherEntry(const QString& desktopFileId)
    : appUri_(QStringLiteral("application://") + desktopFileId + QStringLiteral(".desktop")) {
    pending_.setSingleShot(true);
    pending_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    connect(&pending_, &QTimer::timeout, this, [this] {
        if (visible_ && wanted_ != shown_) SendProgress();
    });
}

void LauncherEntry::ShowProgress(double fraction) {
    wanted_ = fraction;
    if (!visible_) {
        SendProgress();
        return;
    }
    if (wanted_ == shown_ || pending_.isActive()) return;
    const auto waited = std::chrono::milliseconds(lastSent_.elapsed());
    if (waited >= kInterval) {
        SendProgress();
    } else {
        pending_.start(kInterval - waited);
    }
}

void LauncherEntry::HideProgress() {
    pending_.stop();
    if (!visible_) return;
    visible_ = false;
    Send({{QStringLiteral("progress-visible"), false}});
}

void LauncherEntry::SendProgress() {
    visible_ = true;
    shown_ = wanted_;
    lastSent_.start();
    Send({{QStringLiteral("progress"), shown_}, {QStringLiteral("progress-visible"), true}});
}

void LauncherEntry::Send(const QVariantMap& properties) {
    QDBusMessage update = QDBusMessage::createSignal(
        QLatin1String(kObjectPath), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    update << appUri_ << properties;
    // A signal has no answer: whether a dock listens is not known, and nothing depends on it.
    (void)SendOnSessionBus(update);
}

}  // namespace qm
