// The screen preview of the main window: RefreshPreview, the debug test button and the boxes.

#include <QLabel>

#include "app/preview_boxes.h"
#include "app/zaliv_new.h"

namespace {

void Show(QLabel* box, const QImage& picture) {
    box->setPixmap(QPixmap::fromImage(picture));
    // Painted at once, not at the next pass of the event loop, so a box also changes while a long
    // build holds that loop.
    box->repaint();
}

// Row 0 is the header, so the name of row r lands at index r - 1: row 1 gives names[0].
QStringList FileNames(const VoiceTable& voices) {
    QStringList names;
    for (int r = 1; r <= voices.VoiceRowCount(); ++r) names << voices.Cell(r, ColFileName);
    return names;
}

// The landscape strip is drawn only in debug mode.
unsigned DebugBoxes() {
    return DebugMode != 0 ? BoxHoroledscreen | BoxBighoroledscreen : 0u;
}

}  // namespace

void ShowPreviewBoxes(TFmain& w, unsigned boxes) {
    const PreviewScreens& s = w.previewScreens;
    if (boxes & BoxOledscreen) Show(w.oledscreen, s.oledscreen);
    if (boxes & BoxOledscreen56) Show(w.oledscreen56, s.oledscreen56);
    if (boxes & BoxHoroledscreen) Show(w.horoledscreen, s.horoledscreen);
    if (boxes & BoxBighoroledscreen) Show(w.bighoroledscreen, s.bighoroledscreen);
    if (boxes & BoxImage1) {
        // The label takes the picture's own size first, so a picture of another size is neither
        // cut off nor left with a margin.
        w.Image1->resize(s.image1.size());
        Show(w.Image1, s.image1);
    }
}

// The callback repaints just these two boxes, straight from the window's shared previewScreens, so
// the window must outlive this object.
WindowSideViews::WindowSideViews(TFmain& window)
    : ScreenSideViews(window.previewScreens,
                      [&window] { ShowPreviewBoxes(window, BoxImage1 | BoxBighoroledscreen); }) {}

void TFmain::RefreshPreview() {
    const DeviceModel model = SelectedModel();
    // For this model nothing is redrawn, and the boxes keep their last pictures.
    if (model == DeviceModel::Model5M) return;
    ScreenSideViews views(previewScreens);
    ::RefreshPreview(previewScreens, FileNames(voices), voices.CurrentRow(), model, DebugMode != 0,
                     DebugMode != 0 ? &views : nullptr);
    // Model6 outside debug mode repaints oledscreen alone; debug mode adds the two landscape
    // boxes.
    ShowPreviewBoxes(*this, (model == DeviceModel::Model6 ? BoxOledscreen : BoxOledscreen56) | DebugBoxes());
}

void TFmain::Button2Click() {
    ScreenSideViews views(previewScreens);
    DrawTestLabel(previewScreens, DebugMode != 0, DebugMode != 0 ? &views : nullptr);
    ShowPreviewBoxes(*this, BoxOledscreen56 | DebugBoxes());
}
