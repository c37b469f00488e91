// The window's side of voice lists and row editing: dialogs, the preview around each command, and the
// grid kept in step. The work itself is done by the voices library.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "app/current_folder.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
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
    const QString list = dialogs_->OpenFile(OpenListDialog);
    if (list.isEmpty()) return;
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

void TFmain::SaveListBtnClick() {
    StopPreview();
    const QString noted = QDir::currentPath();
    const QString chosen = dialogs_->SaveFile(SaveListDialog);
    if (chosen.isEmpty()) return;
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
