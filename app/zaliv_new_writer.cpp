// "Записать" and "Залить образ": the window's side of writing a card. The writing itself is the
// device library's; this file wires the table, the dialog and the operator to it.

#include <QDir>
#include <QPushButton>

#include "app/drop_down_list.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "app/zaliv_new_image.h"
#include "device/temp_directory.h"
#include "device/writer.h"
#include "voices/volume.h"
#ifdef Q_OS_LINUX
#include <QCoreApplication>

#include "device/linux_udisks.h"
#endif

namespace {

// The writing itself. On Linux the system's disk service may wait minutes for the operator to answer
// the desktop's password prompt; meanwhile the window keeps painting, taking nothing the operator
// clicks or types and no device events.
WriteOutcome WriteWindowImage(DiskAccess& disks, const std::string& devicePath, const std::string& image,
                              Operator& op) {
#ifdef Q_OS_LINUX
    SetUdisksWaitHook([] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
    });
    struct Unhooked {
        ~Unhooked() { SetUdisksWaitHook({}); }
    } unhooked;
#endif
    return WriteImageToCard(disks, devicePath, image, op);
}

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

    WriteWindowImage(Disks(), SelectedDevicePath(), image, Op());
    UpdateControlStates();
}

// "Залить образ": a ready image file chosen by the operator onto the card.
void TFmain::B_binClick() {
    if (BuildInProgress) return;
    const HiddenWhile hidden(sgrid);
    repaint();
    StopPreview();

    OD_bin.filter = QStringLiteral("*.bin; *.bie;*.bix|*.bin; *.bie;*.bix");
    OD_bin.initialFolder = RememberedFolder(QStringLiteral("OD_bin"));
    const QString file = Dlg().OpenFile(OD_bin);
    if (file.isEmpty()) return;
    RememberFolder(QStringLiteral("OD_bin"), file);
    WriteReadyImage(file);
}

void TFmain::WriteReadyImage(const QString& file) {
    const std::string image = file.toStdString();
    if (CheckImageFile(image) == 0) {
        Op().ShowMessage(TextBadImageFile, CaptionError, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    WriteWindowImage(Disks(), SelectedDevicePath(), image, Op());
    UpdateControlStates();
}

// A card image handed to the program (dropped, or named on its command line): "Залить образ" with
// this file instead of the one a dialog would ask for, once the operator agrees. False when it was
// not written because the operator said no or no card is chosen.
bool TFmain::OfferImage(const QString& file) {
    const std::string name = QDir::toNativeSeparators(file).toStdString();
    if (!LoadBinBtn->isEnabled()) {
        Op().ShowMessage("Чтобы залить образ " + name + ", выберите карту в списке \"Выбор устройства\"",
                         CaptionWarning, MessageIcon::Warning, MessageButtons::Ok);
        return false;
    }
    if (Op().ShowMessage(
            "Залить образ " + name + " на карту \"" + DevSelect->currentText().toStdString() + "\"?",
            CaptionWarning, MessageIcon::Warning, MessageButtons::YesNo) != Answer::Yes)
        return false;
    WriteReadyImage(file);
    return true;
}
