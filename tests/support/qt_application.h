#pragma once
// One QApplication for every test of a widget test program, made on first use.

#include <QApplication>

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}
