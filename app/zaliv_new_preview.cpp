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

void WritePreviewBoxes(TFmain& w, const PreviewScreens& s) {
    Write(w.oledscreen, s.oledscreen);
    Write(w.oledscreen56, s.oledscreen56);
    Write(w.horoledscreen, s.horoledscreen);
    Write(w.bighoroledscreen, s.bighoroledscreen);
    w.Image1->resize(s.image1.size());
    Write(w.Image1, s.image1);
}

void WindowSideViews::ShowScratch(const QImage& surface, int width, int height) {
    PreviewScreens s = ReadPreviewBoxes(window_);
    ScreenSideViews(s).ShowScratch(surface, width, height);
    WritePreviewBoxes(window_, s);
}

void WindowSideViews::ShowLabelSurface(const QImage& surface) {
    PreviewScreens s = ReadPreviewBoxes(window_);
    ScreenSideViews(s).ShowLabelSurface(surface);
    WritePreviewBoxes(window_, s);
}

void TFmain::RefreshPreview() {
    const DeviceModel model = SelectedModel();
    if (model == DeviceModel::Model5M) return;
    PreviewScreens s = ReadPreviewBoxes(*this);
    ScreenSideViews views(s);
    ::RefreshPreview(s, FileNames(voices), voices.CurrentRow(), model, DebugMode != 0,
                     DebugMode != 0 ? &views : nullptr);
    WritePreviewBoxes(*this, s);
}

void TFmain::Button2Click() {
    PreviewScreens s = ReadPreviewBoxes(*this);
    ScreenSideViews views(s);
    DrawTestLabel(s, DebugMode != 0, DebugMode != 0 ? &views : nullptr);
    WritePreviewBoxes(*this, s);
}
