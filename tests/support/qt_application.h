#pragma once
// Widget tests need a QApplication; the test program's own main (widget_test_main.cpp) makes it
// before any test runs and ends it after the last.

#include <QApplication>

inline QApplication& TestApplication() {
    return *qApp;
}
