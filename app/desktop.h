// The program's doors to the desktop: opening an address in the default browser and showing a
// message box. Each goes through a replaceable function, so tests can watch them without a
// browser or a modal box in the way.
#pragma once

#include <QMessageBox>
#include <QUrl>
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

}  // namespace qm
