// Handlers of the main window that other parts of the program fill in; until then they do nothing.

#include "app/zaliv_new.h"

// Row editing: delete the current voice.
void TFmain::B_delClick() {}
// Row editing: empty the table.
void TFmain::B_delallClick() {}
// Voice lists: add the voices of a list file.
void TFmain::GetListBtnClick() {}
// Voice lists: write the table as a list file.
void TFmain::SaveListBtnClick() {}
// Row editing: Ctrl+Up and Ctrl+Down move the current voice.
bool TFmain::sgridKeyDown(int, Qt::KeyboardModifiers) { return false; }
// Preview player: start or stop the preview of the current voice.
void TFmain::B_playClick() {}
// Preview player: end a playing preview.
void TFmain::StopPreview() {}
// Preview player: whether a preview plays.
bool TFmain::PreviewPlaying() const { return false; }
// Preview player: play the voice at the path, looped.
void TFmain::StartPreview(const QString&) {}
// Image writer: check the limits, build the temporary image, write it to the card.
void TFmain::B_recClick() {}
// Image writer: write a ready image file to the card.
void TFmain::B_binClick() {}
