// The program's doors to the desktop: opening an address in the default browser, showing a
// message box, asking for the user's attention and showing a notice from the notification area.
// Each goes through a replaceable function, so tests can watch them without a browser, a modal
// box, a window manager or a notification area in the way.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "text/text.h"

namespace qm {

using BrowserOpener = std::function<void(const QUrl&)>;
// An empty opener restores the desktop's default (QDesktopServices::openUrl).
void SetBrowserOpener(BrowserOpener opener);

// Hands the address to the desktop to open in its default program and returns at once; whether
// that worked is not reported. Window thread only.
void OpenInBrowser(const Text& address);

using MessageBoxRunner = std::function<void(QMessageBox&)>;
// An empty runner restores the default, QMessageBox::exec.
void SetMessageBoxRunner(MessageBoxRunner runner);

// A message box captioned "信息：" with one OK button, no icon and no owner, holding up every
// window of the program until the user closes it. Window thread only.
void ShowMessageBox(const Text& text);

using AttentionRequester = std::function<void(QWidget&)>;
// An empty requester restores the default, QApplication::alert.
void SetAttentionRequester(AttentionRequester requester);

// Marks the window as wanting attention until the user activates it: on X11 its urgency hint (the
// taskbar marks its entry), on Windows its taskbar button flashes. Window thread only.
void RequestAttention(QWidget& window);

using TrayMessageShower =
    std::function<void(QSystemTrayIcon& icon, const QString& title, const QString& body)>;
// An empty shower restores the default, QSystemTrayIcon::showMessage with the icon's own picture.
void SetTrayMessageShower(TrayMessageShower shower);

// Shows a notice (title and body) beside the program's icon in the notification area, which the
// icon must be shown in. Window thread only.
void ShowTrayMessage(QSystemTrayIcon& icon, const QString& title, const QString& body);

}  // namespace qm
