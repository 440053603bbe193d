#include "app/launcher_entry.h"

namespace qm {

LauncherEntry::LauncherEntry(QWidget& window, const QString& desktopFileId)
    : window_(window), desktopFileId_(desktopFileId) {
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
    Publish(false, shown_);
}

void LauncherEntry::SendProgress() {
    visible_ = true;
    shown_ = wanted_;
    lastSent_.start();
    Publish(true, shown_);
}

}  // namespace qm
