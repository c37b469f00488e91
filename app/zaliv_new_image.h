#pragma once
// The window's side of building an image: the walk through the table, Esc, and the commands that wait.

#include <QString>

class TFmain;

// Builds the image of the window's table, for the selected model, into fileName. While it runs the
// table walks from voice to voice, Esc cancels at the next voice, and the commands that change the
// table or start another build or write are not taken. True when the image is complete.
bool BuildWindowImage(TFmain& window, const QString& fileName);
