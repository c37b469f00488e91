// Handlers of the main window that other parts of the program fill in; until then they do nothing.

#include "app/zaliv_new.h"

void TFmain::RefreshPreview() {}  // screen preview: redraw the caller's screen for the current row
void TFmain::Button2Click() {}  // screen preview: debug drawing of a sample label
void TFmain::DevSelectDropDown() {}  // cards: rescan as the list opens, then UpdateControlStates
void TFmain::DevSelectCloseUp() {}  // cards: read the chosen card's capacity
void TFmain::ScanDevices() {}  // cards: rebuild DevSelect and RealDevNames from the disks present
void TFmain::B_recClick() {}  // image writer: check limits, build the temporary image, write it
void TFmain::SaveBinBtnClick() {}  // image builder: check limits, build an image into a chosen file
void TFmain::B_binClick() {}  // image writer: write a ready image file to the card
