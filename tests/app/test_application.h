// What the window tests share: one QApplication for the test program, and the controls of a
// MainWindow found by their form names.
#pragma once

#include <QApplication>
#include <QWidget>
#include <cstdlib>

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

}  // namespace qm::testing_support
