// "Записать" and "Залить образ": the window's side of writing a card. The writing itself is the
// device library's; this file wires the table, the dialog and the operator to it.

#include <QDir>
#include <QPushButton>

#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "app/zaliv_new_image.h"
#include "device/temp_directory.h"
#include "device/writer.h"
#include "voices/volume.h"

namespace {

// The table stays hidden however "Залить образ" ends, an escaping failure included.
class HiddenWhile {
  public:
    explicit HiddenWhile(QWidget* widget) : widget_(widget) { widget_->hide(); }
    ~HiddenWhile() { widget_->show(); }
    HiddenWhile(const HiddenWhile&) = delete;
    HiddenWhile& operator=(const HiddenWhile&) = delete;

  private:
    QWidget* widget_;
};

}  // namespace

// "Записать": check the limits, build the image into the private temporary folder, write it.
void TFmain::B_recClick() {
    if (BuildInProgress) return;
    StopPreview();
    if (!CheckVoiceLimits(SelectedModel(), voices.VoiceCount(), voices.DataVolume(), MaxVolume,
                          MessageButtons::OkCancel, Op(), VoiceLimit))
        return;

    // The builder replaces the file; made ready first so that it never writes through a link.
    const std::string image = PrepareTempImage(QDir::toNativeSeparators(TempDirectory).toStdString());
    if (image.empty()) {
        Op().ShowMessage("Ошибка создания файла образа", CaptionError, MessageIcon::None, MessageButtons::Ok);
        return;
    }
    if (!BuildWindowImage(*this, QString::fromStdString(image))) return;

    WriteImageToCard(Disks(), SelectedDevicePath(), image, Op());
    UpdateControlStates();
}

// "Залить образ": a ready image file chosen by the operator onto the card.
void TFmain::B_binClick() {
    if (BuildInProgress) return;
    const HiddenWhile hidden(sgrid);
    repaint();
    StopPreview();

    OD_bin.filter = QStringLiteral("*.bin; *.bie;*.bix|*.bin; *.bie;*.bix");
    OD_bin.initialFolder = QDir::rootPath();
    const QString file = Dlg().OpenFile(OD_bin);
    if (file.isEmpty()) return;
    const std::string image = file.toStdString();
    if (CheckImageFile(image) == 0) {
        Op().ShowMessage(TextBadImageFile, CaptionError, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    WriteImageToCard(Disks(), SelectedDevicePath(), image, Op());
    UpdateControlStates();
}
