// The screen preview of the main window: RefreshPreview, the debug test button and the boxes.

#include <QLabel>

#include "app/preview_boxes.h"
#include "app/zaliv_new.h"

namespace {

void Read(const QLabel* box, QImage& picture) {
    const QPixmap shown = box->pixmap();
    if (!shown.isNull()) picture = shown.toImage().convertToFormat(QImage::Format_RGB32);
}

void Write(QLabel* box, const QImage& picture) {
    box->setPixmap(QPixmap::fromImage(picture));
    box->repaint();
}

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

PreviewScreens ReadPreviewBoxes(const TFmain& w) {
    PreviewScreens s;
    Read(w.oledscreen, s.oledscreen);
    Read(w.oledscreen56, s.oledscreen56);
    Read(w.horoledscreen, s.horoledscreen);
    Read(w.bighoroledscreen, s.bighoroledscreen);
    Read(w.Image1, s.image1);
    return s;
}

void WritePreviewBoxes(TFmain& w, const PreviewScreens& s, unsigned boxes) {
    if (boxes & BoxOledscreen) Write(w.oledscreen, s.oledscreen);
    if (boxes & BoxOledscreen56) Write(w.oledscreen56, s.oledscreen56);
    if (boxes & BoxHoroledscreen) Write(w.horoledscreen, s.horoledscreen);
    if (boxes & BoxBighoroledscreen) Write(w.bighoroledscreen, s.bighoroledscreen);
    if (boxes & BoxImage1) {
        w.Image1->resize(s.image1.size());
        Write(w.Image1, s.image1);
    }
}

void WindowSideViews::ShowScratch(const QImage& surface, int width, int height) {
    PreviewScreens s = ReadPreviewBoxes(window_);
    ScreenSideViews(s).ShowScratch(surface, width, height);
    WritePreviewBoxes(window_, s, BoxImage1);
}

void WindowSideViews::ShowLabelSurface(const QImage& surface) {
    PreviewScreens s = ReadPreviewBoxes(window_);
    ScreenSideViews(s).ShowLabelSurface(surface);
    WritePreviewBoxes(window_, s, BoxBighoroledscreen);
}

void TFmain::RefreshPreview() {
    const DeviceModel model = SelectedModel();
    if (model == DeviceModel::Model5M) return;
    PreviewScreens s = ReadPreviewBoxes(*this);
    ScreenSideViews views(s);
    ::RefreshPreview(s, FileNames(voices), voices.CurrentRow(), model, DebugMode != 0,
                     DebugMode != 0 ? &views : nullptr);
    WritePreviewBoxes(*this, s,
                      (model == DeviceModel::Model6 ? BoxOledscreen : BoxOledscreen56) | DebugBoxes());
}

void TFmain::Button2Click() {
    PreviewScreens s = ReadPreviewBoxes(*this);
    ScreenSideViews views(s);
    DrawTestLabel(s, DebugMode != 0, DebugMode != 0 ? &views : nullptr);
    WritePreviewBoxes(*this, s, BoxOledscreen56 | DebugBoxes());
}
