#pragma once
// The file dialogs the window asks through: the platform's dialogs in the program, a scripted fake in
// the tests, so that no test ever runs a modal loop.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// How one of the window's file dialogs is set up. The filter pairs descriptions and patterns separated
// by "|", as "*.tlm|*.tlm" or "*.pls; *.txt|*.pls; *.txt|Все файлы|*.*".
struct FileDialogOptions {
    QString title;  // empty: the platform's own title
    QString filter;
    QString initialFolder;          // empty: the current folder
    QString defaultExtension;       // without the dot; added to a typed name that has none
    bool confirmOverwrite = false;  // save dialogs: ask before replacing an existing file
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Each returns what the operator chose, or nothing when the dialog was cancelled.
    virtual QStringList OpenFiles(const FileDialogOptions& options) = 0;  // several existing files
    virtual QString OpenFile(const FileDialogOptions& options) = 0;       // one existing file
    virtual QString SaveFile(const FileDialogOptions& options) = 0;       // a file to write
};

// The folder the operator last chose a file in through the dialog of the given name, kept across runs;
// the home folder the first time, and when that folder is gone.
QString RememberedFolder(const QString& dialogName);
// Keeps the folder of the file the operator chose through the named dialog, for its next showing.
void RememberFolder(const QString& dialogName, const QString& chosenFile);

// The toolkit's own file dialogs, modal over their parent: the same on every desktop, and in Russian
// like the rest of the program whatever the desktop's language.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    QStringList OpenFiles(const FileDialogOptions& options) override;
    QString OpenFile(const FileDialogOptions& options) override;
    QString SaveFile(const FileDialogOptions& options) override;

  private:
    QWidget* parent_;
};

// The "description|pattern|..." filter as name filters of a Qt file dialog ("*.tlm (*.tlm)"); patterns
// separated by ";" become the blank-separated list Qt expects, and "*.*" (all files) becomes "*".
QStringList NameFiltersOf(const QString& filter);

// Sets a platform dialog up as options say: name filters, default extension, overwrite question (title
// and folder are the dialog's constructor's).
void SetUpFileDialog(QFileDialog& dialog, const FileDialogOptions& options);
