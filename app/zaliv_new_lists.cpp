// The window's side of voice lists and row editing: dialogs, the preview around each command, and the
// grid kept in step. The work itself is done by the voices library.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "app/current_folder.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "voices/handed_files.h"
#include "voices/list_file.h"
#include "voices/row_editing.h"

namespace {

constexpr qint64 ListRepaintMs = 50;

}  // namespace

void FollowChosenFile(const QString& chosenFile) {
    QDir::setCurrent(QFileInfo(chosenFile).absolutePath());
}

void TFmain::GetListBtnClick() {
    StopPreview();
    OpenListDialog.initialFolder = RememberedFolder(QStringLiteral("OpenListDialog"));
    const QString list = dialogs_->OpenFile(OpenListDialog);
    if (list.isEmpty()) return;
    RememberFolder(QStringLiteral("OpenListDialog"), list);
    FollowChosenFile(list);
    // Relative entries are resolved against the list's folder once, here: the current folder moves
    // with every later open dialog, and a bare name must never end up meaning another folder's file
    // of the same name when the card is written.
    bool opened = false;
    // The grid shows the rows as they come, from the first one on, but is brought up to date at most
    // every ListRepaintMs: once per row, a long list took seconds per thousand rows in repainting alone.
    QElapsedTimer sinceRepaint;
    try {
        opened = AddListVoices(
            voices, list, QFileInfo(list).absolutePath(), *op_, [this] { RefreshVoiceTable(); },
            [this, &sinceRepaint] {
                if (sinceRepaint.isValid() && sinceRepaint.elapsed() < ListRepaintMs) return;
                SyncGrid();
                sgrid->viewport()->repaint();
                sinceRepaint.restart();
            });
    } catch (...) {
        // A sound file that cannot be read ends the command, but the rows added before it are counted,
        // so that the limit check never works from totals that leave them out.
        RefreshVoiceTable();
        throw;
    }
    if (!opened) return;
    RefreshVoiceTable();
    RefreshPreview();
}

void TFmain::TakeHandedFiles(const QStringList& files) {
    if (BuildInProgress) return;
    StopPreview();
    HandedFileHooks hooks;
    hooks.refresh = [this] { RefreshVoiceTable(); };
    // A sound file becomes the current row, as with "+"; a list leaves the current row, as
    // "Добавить списком" does, and each of its rows shows as it is added.
    hooks.voiceAdded = [this] {
        voices.SetCurrentRow(voices.VoiceRowCount());
        RefreshVoiceTable();
    };
    hooks.voiceOfRecording = [this](const QString& recording, bool& stop) {
        const std::optional<QString> voice = VoiceOfRecording(recording);
        stop = !voice && CancelRequested;
        return voice;
    };
    hooks.listRowAdded = [this] {
        SyncGrid();
        sgrid->viewport()->repaint();
    };
    bool goOn = false;
    try {
        goOn = AddHandedFiles(voices, files, *op_, hooks);
    } catch (...) {
        RefreshVoiceTable();  // the rows added before the failure are counted
        throw;
    }
    RefreshVoiceTable();
    RefreshPreview();
    if (!goOn) return;
    // Images are offered one by one; one card is written by one drop at most.
    for (const QString& file : files)
        if (HandedFileKindOf(file) == HandedFileKind::Image && OfferImage(QFileInfo(file).absoluteFilePath()))
            break;
}

void TFmain::sgridDragDrop(const QStringList& files) {
    TakeHandedFiles(files);
}

void TFmain::SaveListBtnClick() {
    StopPreview();
    const QString noted = QDir::currentPath();
    SaveListDialog.initialFolder = RememberedFolder(QStringLiteral("SaveListDialog"));
    const QString chosen = dialogs_->SaveFile(SaveListDialog);
    if (chosen.isEmpty()) return;
    RememberFolder(QStringLiteral("SaveListDialog"), chosen);
    // Saving elsewhere does not move the folder that relative paths in the table depend on.
    const QString list = QFileInfo(chosen).absoluteFilePath();
    QDir::setCurrent(noted);
    WriteVoiceList(voices, list, *op_);
}

void TFmain::B_delClick() {
    StopPreview();
    DeleteCurrentVoice(voices);
    RefreshVoiceTable();
    RefreshPreview();
}

void TFmain::B_delallClick() {
    StopPreview();
    DeleteAllVoices(voices);
    RefreshVoiceTable();
    RefreshPreview();
}

bool TFmain::sgridKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (!(shift & Qt::ControlModifier) || (key != Qt::Key_Up && key != Qt::Key_Down)) return false;
    (key == Qt::Key_Up ? MoveVoiceUp : MoveVoiceDown)(voices);
    SyncGrid();
    // The grid's own Ctrl+arrow would move its current row on; with Ctrl held the selection stays.
    return true;
}
