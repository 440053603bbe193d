// What the window tests share: one QApplication for the test program, the controls of a
// MainWindow found by their form names, a count of red pixels, and a recorder of Qt's warnings.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <mutex>
#include <string>
#include <vector>

// The system's font configuration library keeps memory it never frees once Qt has asked it for
// fonts; the leak check is told to pass over that library, and over nothing of the program's.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace qm::testing_support {

// Created on first use, on the test program's main thread, and never destroyed: widgets of
// finished tests may still exist when the program ends.
inline QApplication& TestApplication() {
    static QApplication* application = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_test";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        // Tests close windows; only the tests that run an event loop of their own want that to
        // end it.
        QApplication::setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *application;
}

template <typename Control = QWidget>
Control* FindControl(const QWidget& window, const char* formName) {
    return window.findChild<Control*>(QString::fromUtf8(formName));
}

// Pixels of the widget's picture that are pure red to the eye.
inline int RedPixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
    }
    return red;
}

// Records the warnings (and worse) that Qt gives while it lives, from any thread; with a
// category, only that category's.
class WarningRecorder {
  public:
    explicit WarningRecorder(std::string category = {}) : category_(std::move(category)) {
        Instance() = this;
        previous_ = qInstallMessageHandler(&Handle);
    }
    ~WarningRecorder() {
        qInstallMessageHandler(previous_);
        Instance() = nullptr;
    }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    static WarningRecorder*& Instance() {
        static WarningRecorder* instance = nullptr;
        return instance;
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        WarningRecorder* self = Instance();
        if (!self || type == QtDebugMsg || type == QtInfoMsg) return;
        if (!self->category_.empty() &&
            self->category_ != (context.category ? context.category : "")) {
            return;
        }
        std::lock_guard lock(self->mutex_);
        self->messages_.push_back(message.toStdString());
    }

    std::string category_;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

}  // namespace qm::testing_support
