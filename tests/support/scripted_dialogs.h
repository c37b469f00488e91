#pragma once
// Scripted file dialogs for window tests: each dialog shown takes the next answer from a queue (an
// empty list, or none left, is a cancelled dialog) and is recorded with how it was set up.

#include <deque>
#include <functional>
#include <vector>

#include "app/dialogs.h"

enum class DialogKind { OpenFiles, OpenFile, SaveFile };

struct ShownDialog {
    DialogKind kind;
    FileDialogOptions options;
};

class ScriptedDialogs : public Dialogs {
  public:
    std::deque<QStringList> answers;
    std::vector<ShownDialog> shown;
    // What happens while a dialog is open, as the platform's may (change the current folder, say),
    // or what the test notes then (whether a preview still plays).
    std::function<void(DialogKind)> whileOpen;

    QStringList OpenFiles(const FileDialogOptions& options) override {
        return Next(DialogKind::OpenFiles, options);
    }
    QString OpenFile(const FileDialogOptions& options) override {
        const QStringList a = Next(DialogKind::OpenFile, options);
        return a.isEmpty() ? QString() : a.first();
    }
    QString SaveFile(const FileDialogOptions& options) override {
        const QStringList a = Next(DialogKind::SaveFile, options);
        return a.isEmpty() ? QString() : a.first();
    }

  private:
    QStringList Next(DialogKind kind, const FileDialogOptions& options) {
        if (whileOpen) whileOpen(kind);
        shown.push_back({kind, options});
        if (answers.empty()) return {};
        QStringList a = answers.front();
        answers.pop_front();
        return a;
    }
};
