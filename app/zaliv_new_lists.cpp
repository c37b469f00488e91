// The window's side of voice lists and row editing: dialogs, the preview around each command, and the
// grid kept in step. The work itself is done by the voices library.

#include <QDir>
#include <QFileInfo>

#include "app/current_folder.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "voices/list_file.h"
#include "voices/row_editing.h"

void FollowChosenFile(const QString& chosenFile) {
    QDir::setCurrent(QFileInfo(chosenFile).absolutePath());
}

void TFmain::GetListBtnClick() {
    StopPreview();
    const QString list = dialogs_->OpenFile(OpenListDialog);
    if (list.isEmpty()) return;
    FollowChosenFile(list);
    // Entries go to the table as written; relative ones are found from the list's folder, now current.
    bool opened = false;
    try {
        opened = AddListVoices(
            voices, list, QString(), *op_, [this] { RefreshVoiceTable(); },
            [this] {
                SyncGrid();
                sgrid->viewport()->repaint();  // each new row shows while a long list loads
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
