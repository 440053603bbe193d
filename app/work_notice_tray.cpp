// The notice on Windows: a notification from the program's icon in the notification area, the way
// Windows programs say that work done in the background has ended.
#include <windows.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "app/desktop.h"
#include "app/work_notice.h"

namespace qm {

namespace {

constexpr char kIconName[] = "notice icon";

// The program's icon as the executable carries it (the resource IDI_ICON1, which Windows also
// shows on the window's title bar and taskbar button), at the notification area's sizes; null in
// a program built without it.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int metric : {SM_CXSMICON, SM_CXICON}) {
        const int size = GetSystemMetrics(metric);
        const auto handle = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, size, size, 0));
        if (handle == nullptr) continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    return icon;
}

// The window's icon in the notification area, made on first use.
QSystemTrayIcon& NoticeIcon(QWidget& window) {
    const QString name = QLatin1String(kIconName);
    if (auto* icon = window.findChild<QSystemTrayIcon*>(name, Qt::FindDirectChildrenOnly)) {
        return *icon;
    }
    auto* icon = new QSystemTrayIcon(ProgramIcon(), &window);
    icon->setObjectName(name);
    icon->setToolTip(QStringLiteral("Quillmarsh"));
    const auto bringForward = [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    };
    QObject::connect(icon, &QSystemTrayIcon::messageClicked, &window, bringForward);
    QObject::connect(icon, &QSystemTrayIcon::activated, &window, bringForward);
    // Once the user is back in the window the notice has done its work, and the icon goes, as the
    // taskbar button stops flashing.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, icon,
                     [icon, &window](QWindow* focus) {
                         if (focus != nullptr && focus == window.windowHandle()) icon->hide();
                     });
    return *icon;
}

}  // namespace

void NoticeWorkEnded(QWidget& window, const QString& finalStatus) {
    QSystemTrayIcon& icon = NoticeIcon(window);
    icon.show();
    ShowTrayMessage(icon, QStringLiteral("Quillmarsh"), finalStatus);
    RequestAttention(window);
}

}  // namespace qm
