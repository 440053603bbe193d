#include "app/desktop.h"

#include <QApplication>
#include <QDesktopServices>

#include "app/qt_text.h"

namespace qm {

namespace {

BrowserOpener& Opener() {
    static BrowserOpener opener;
    return opener;
}

MessageBoxRunner& Runner() {
    static MessageBoxRunner runner;
    return runner;
}

AttentionRequester& Requester() {
    static AttentionRequester requester;
    return requester;
}

TrayMessageShower& Shower() {
    static TrayMessageShower shower;
    return shower;
}

}  // namespace

void SetBrowserOpener(BrowserOpener opener) { Opener() = std::move(opener); }

void OpenInBrowser(const Text& address) {
    const QUrl url(TextToQString(address), QUrl::TolerantMode);
    if (Opener()) {
        Opener()(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void SetMessageBoxRunner(MessageBoxRunner runner) { Runner() = std::move(runner); }

void ShowMessageBox(const Text& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), TextToQString(text),
                    QMessageBox::Ok, nullptr);
    // Set ahead of the branch, so a runner receives the box with its modality already in place.
    box.setWindowModality(Qt::ApplicationModal);
    if (Runner()) {
        // The box lives on this stack frame; a runner must not keep the reference after it
        // returns.
        Runner()(box);
    } else {
        box.exec();
    }
}

void SetAttentionRequester(AttentionRequester requester) { Requester() = std::move(requester); }

void RequestAttention(QWidget& window) {
    if (Requester()) {
        Requester()(window);
    } else {
        QApplication::alert(&window);  // 0: until the window is activated
    }
}

void SetTrayMessageShower(TrayMessageShower shower) { Shower() = std::move(shower); }

void ShowTrayMessage(QSystemTrayIcon& icon, const QString& title, const QString& body) {
    if (Shower()) {
        Shower()(icon, title, body);
    } else {
        icon.showMessage(title, body, icon.icon());
    }
}

}  // namespace qm
