#pragma once
// The screen preview's boxes of the main window: oledscreen, oledscreen56 and the debug strip
// (Image1, horoledscreen, bighoroledscreen). What the preview shows lives in the boxes themselves;
// the drawing is done by the display core on their pictures.

#include "display/preview.h"
#include "display/rasteriser.h"

class TFmain;

// The boxes' pictures as they are now; a box never drawn on reads as black.
PreviewScreens ReadPreviewBoxes(const TFmain& window);
// The boxes a drawing changed.
enum PreviewBox : unsigned {
    BoxOledscreen = 1,
    BoxOledscreen56 = 2,
    BoxHoroledscreen = 4,
    BoxBighoroledscreen = 8,
    BoxImage1 = 16,
};
// Puts the pictures of the named boxes back and repaints them; Image1 takes its picture's size.
void WritePreviewBoxes(TFmain& window, const PreviewScreens& screens, unsigned boxes);

// The debug views the rasteriser draws on while the window is in debug mode: Image1 and
// bighoroledscreen, repainted at once.
class WindowSideViews : public SideViews {
  public:
    explicit WindowSideViews(TFmain& window) : window_(window) {}
    void ShowScratch(const QImage& surface, int width, int height) override;
    void ShowLabelSurface(const QImage& surface) override;

  private:
    TFmain& window_;
};
