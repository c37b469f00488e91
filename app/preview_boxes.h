#pragma once
// The screen preview's boxes of the main window: oledscreen, oledscreen56 and the debug strip
// (Image1, horoledscreen, bighoroledscreen). What they show is the window's `previewScreens`; the
// display core draws on those pictures and the boxes are then given them.

#include "display/preview.h"
#include "display/rasteriser.h"

class TFmain;

// The boxes a drawing changed.
enum PreviewBox : unsigned {
    BoxOledscreen = 1,
    BoxOledscreen56 = 2,
    BoxHoroledscreen = 4,
    BoxBighoroledscreen = 8,
    BoxImage1 = 16,
};
// Gives the named boxes their pictures of previewScreens and repaints them; Image1 takes its
// picture's size.
void ShowPreviewBoxes(TFmain& window, unsigned boxes);

// The debug views the rasteriser draws on while the window is in debug mode: Image1 and
// bighoroledscreen, repainted at once.
class WindowSideViews : public ScreenSideViews {
  public:
    explicit WindowSideViews(TFmain& window);
};
