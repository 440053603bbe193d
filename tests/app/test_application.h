// What the window tests share: one QApplication for the test program on a screen of fixed size,
// the controls of a MainWindow found by their form names, a count of red pixels, and a recorder
// of Qt's warnings.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/ui_font.h"

// The system's font configuration library keeps memory it never frees once Qt has asked it for
// fonts; the leak check is told to pass over that library, and over nothing of the program's.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// GoogleTest prints places and sizes in failure messages through these, as "x, y", "w x h" and
// "w x h at x, y"; it finds them by argument-dependent lookup, so they stand in Qt's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << ", " << point.y();
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << " x " << rect.height() << " at " << rect.x() << ", " << rect.y();
}
QT_END_NAMESPACE

namespace qm::testing_support {

// The one screen the window tests see, on any machine: one screen of Qt's offscreen platform,
// 800 x 600 pixels with its top-left corner at 0, 0, 96 dots per inch, one device pixel per
// pixel. The places the tests expect are worked out from this size. Left to itself the platform
// would decide (Qt 6.4's offscreen screen is 800 x 800), or a run under another platform would
// take the size of whatever display is there.
inline constexpr char kTestScreenConfiguration[] =
    R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 800, "height": 600,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})";

// Created on first use, on the test program's main thread, and never destroyed: widgets of
// finished tests may still exist when the program ends. It always runs on the offscreen platform
// with the screen above.
inline QApplication& TestApplication() {
    static QApplication* application = [] {
        // The platform reads its configuration file while the application is made; the file
        // and the changed variable are gone afterwards, so programs that tests start see the
        // environment as it was.
        // Qt splits the platform's arguments at every ':', so the file is named relative to the
        // current directory, which leaves no colon but where a Windows path crosses drives:
        // then the file is made in the current directory instead.
        QTemporaryDir directory;
        QString configuration =
            QDir::current().relativeFilePath(directory.filePath(QStringLiteral("screen.json")));
        std::optional<QTemporaryDir> here;
        if (configuration.contains(QLatin1Char(':'))) {
            here.emplace(QDir::current().filePath(QStringLiteral("test-screen-XXXXXX")));
            configuration =
                QDir::current().relativeFilePath(here->filePath(QStringLiteral("screen.json")));
        }
        QFile file(configuration);
        if (!(here ? here->isValid() : directory.isValid()) || !file.open(QIODevice::WriteOnly) ||
            file.write(kTestScreenConfiguration) < 0 || !file.flush()) {
            qFatal("cannot write the test screen's configuration to %s", qPrintable(configuration));
        }
        file.close();
        // Where the offscreen platform reads its fonts from a folder rather than from the
        // system's font configuration (on Windows: QT_QPA_FONTDIR, else a folder of Qt's own),
        // it is given the system's fonts folder, so the controls are drawn with the faces the
        // system has.
        if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
            qputenv(
                "QT_QPA_FONTDIR",
                QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::FontsLocation)));
        }
        const bool platformWasSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configuration));
        static int argc = 1;
        static char name[] = "app_test";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        if (platformWasSet) {
            qputenv("QT_QPA_PLATFORM", platform);
        } else {
            qunsetenv("QT_QPA_PLATFORM");
        }
        // Tests close windows; only the tests that run an event loop of their own want that to
        // end it.
        QApplication::setQuitOnLastWindowClosed(false);
        // The controls in the font the program gives them.
        UseUiFont();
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
