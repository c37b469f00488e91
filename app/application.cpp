#include "app/application.h"

#include <QGuiApplication>
#include <QTranslator>

QTranslator* LoadQtTranslations(QCoreApplication& app, const QString& folder) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QTranslator* SetUpApplication(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("zaliv"));
    // The desktop matches the window to its entry and icon by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    return LoadQtTranslations(app);
}
