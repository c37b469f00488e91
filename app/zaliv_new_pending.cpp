// Handlers of the main window that other parts of the program fill in; until then they do nothing.

#include "app/zaliv_new.h"

// Image writer: check the limits, build the temporary image, write it to the card.
void TFmain::B_recClick() {}
// Image writer: write a ready image file to the card.
void TFmain::B_binClick() {}
