/*
 * Turns the window's dialog options into the toolkit's file dialogs and keeps one folder per
 * dialog name in the user's settings. The three QtDialogs methods differ in the modes they hand to
 * Run, which builds a dialog, sets it up through SetUpFileDialog, shows it modally and returns the
 * choice. The folder memory stands apart: a caller puts RememberedFolder into initialFolder
 * beforehand and calls RememberFolder after a choice.
 */
#include "app/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

QStringList NameFiltersOf(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts are taken in pairs, so a description left without a pattern is dropped. "*.pls;
    // *.txt|*.pls; *.txt|Все файлы|*.*" gives "*.pls; *.txt (*.pls *.txt)" and "Все файлы (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // "*.*" means every file, but a name filter takes it literally and hides names without a dot.
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

void SetUpFileDialog(QFileDialog& dialog, const FileDialogOptions& options) {
    dialog.setNameFilters(NameFiltersOf(options.filter));
    dialog.setDefaultSuffix(options.defaultExtension);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    // Qt's own dialog: a desktop's native one would speak the desktop's language, not Russian.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
}

namespace {

// ~/.config/zaliv/zaliv.conf on Linux.
QSettings ProgramSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zaliv"),
                     QStringLiteral("zaliv"));
}

QString FolderKey(const QString& dialogName) {
    return QStringLiteral("folders/") + dialogName;
}

}  // namespace

QString RememberedFolder(const QString& dialogName) {
    const QString folder = ProgramSettings().value(FolderKey(dialogName)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void RememberFolder(const QString& dialogName, const QString& chosenFile) {
    // A relative path is resolved against the current folder at this moment, so the call belongs
    // before any change of that folder.
    ProgramSettings().setValue(FolderKey(dialogName), QFileInfo(chosenFile).absolutePath());
}

namespace {

QStringList Run(QWidget* parent, const FileDialogOptions& options, QFileDialog::FileMode mode,
                QFileDialog::AcceptMode accept) {
    QFileDialog dialog(parent, options.title, options.initialFolder);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    SetUpFileDialog(dialog, options);
    // Blocks in the dialog's own event loop; a cancel comes back as an empty list, which the
    // single-file methods must test before taking first().
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

}  // namespace

QStringList QtDialogs::OpenFiles(const FileDialogOptions& options) {
    return Run(parent_, options, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString QtDialogs::OpenFile(const FileDialogOptions& options) {
    const QStringList files = Run(parent_, options, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
    return files.isEmpty() ? QString() : files.first();
}

QString QtDialogs::SaveFile(const FileDialogOptions& options) {
    // AnyFile lets the operator type the name of a file that does not exist yet.
    const QStringList files = Run(parent_, options, QFileDialog::AnyFile, QFileDialog::AcceptSave);
    return files.isEmpty() ? QString() : files.first();
}
