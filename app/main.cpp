// zaliv: the window of the voice-bank loader.

#include <QApplication>

#include "app/zaliv_new.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zaliv"));
    TFmain Fmain;
    Fmain.show();
    return app.exec();
}
