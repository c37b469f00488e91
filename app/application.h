#pragma once
// What the program sets up on its application object before the window exists: its names, the
// desktop entry the window belongs to, and the toolkit's own texts in Russian.

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;
class QTranslator;

// The name of the desktop entry (ru.zaliv.Zaliv.desktop without its extension).
inline constexpr const char* DesktopFileName = "ru.zaliv.Zaliv";

// Installs the toolkit's Russian translation ("qtbase_ru.qm" in folder) on the application, whatever
// the user's locale: the program speaks Russian only, and so must its message boxes and file dialogs.
// Returns the installed translator (owned by the application), or nullptr where the file is missing;
// the program runs on, with the toolkit's English texts.
QTranslator* LoadQtTranslations(QCoreApplication& app,
                                const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

// The program's name, its desktop entry, and the Russian texts of the toolkit (the translator, as
// LoadQtTranslations returns it).
QTranslator* SetUpApplication(QCoreApplication& app);
