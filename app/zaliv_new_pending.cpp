// Handlers of the main window that other parts of the program fill in; until then they do nothing.

#include "app/zaliv_new.h"

void TFmain::B_delClick() {}  // row editing: delete the current voice
void TFmain::B_delallClick() {}  // row editing: empty the table
void TFmain::GetListBtnClick() {}  // voice lists: add the voices of a list file
void TFmain::SaveListBtnClick() {}  // voice lists: write the table as a list file
bool TFmain::sgridKeyDown(int, Qt::KeyboardModifiers) { return false; }  // row editing: Ctrl+Up/Down
void TFmain::B_playClick() {}  // preview player: start or stop the preview of the current voice
void TFmain::StopPreview() {}  // preview player: end a playing preview
bool TFmain::PreviewPlaying() const { return false; }  // preview player: whether a preview plays
void TFmain::StartPreview(const QString&) {}  // preview player: play the voice at the path, looped
void TFmain::RefreshPreview() {}  // screen preview: redraw the caller's screen for the current row
void TFmain::Button2Click() {}  // screen preview: debug drawing of a sample label
void TFmain::DevSelectDropDown() {}  // cards: rescan as the list opens, then UpdateControlStates
void TFmain::DevSelectCloseUp() {}  // cards: read the chosen card's capacity
void TFmain::ScanDevices() {}  // cards: rebuild DevSelect and RealDevNames from the disks present
void TFmain::B_recClick() {}  // image writer: check limits, build the temporary image, write it
void TFmain::SaveBinBtnClick() {}  // image builder: check limits, build an image into a chosen file
void TFmain::B_binClick() {}  // image writer: write a ready image file to the card
