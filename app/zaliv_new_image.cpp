// "Сохранить образ" and the window's hooks into the image builder.

#include "app/zaliv_new_image.h"

#include <initializer_list>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include "app/busy_input_guard.h"
#include "app/preview_boxes.h"
#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "image/builder.h"
#include "voices/volume.h"

namespace {

// The commands that change the table, start another build or write; they wait for the build's end,
// when the refresh of the table enables them again by their own rules.
void HoldCommands(TFmain& w) {
    for (QWidget* c : std::initializer_list<QWidget*>{w.B_add, w.B_del, w.B_delall, w.GetListBtn,
                                                      w.SaveListBtn, w.B_rec, w.LoadBinBtn, w.SaveBinBtn})
        c->setEnabled(false);
}

}  // namespace

bool BuildWindowImage(TFmain& window, const QString& fileName) {
    std::optional<BusyInputGuard> guard;
    WindowSideViews sideViews(window);
    BuildHooks hooks;
    hooks.views = DebugMode != 0 ? &sideViews : nullptr;  // the debug strip shows what is drawn
    hooks.walkStarted = [&] {
        BuildInProgress = true;
        CancelRequested = false;
        HoldCommands(window);
        guard.emplace(window);
    };
    hooks.voiceReached = [&](int row, int) {
        window.voices.SetCurrentRow(row);  // runs sgridClick: the screen preview follows
        window.sgrid->repaint();
        QCoreApplication::processEvents();  // the one point of the build where input is taken
        return !CancelRequested;
    };
    hooks.walkEnded = [&] {
        guard.reset();
        BuildInProgress = false;
        if (!window.voices.IsEmpty()) window.voices.SetCurrentRow(1);
        window.RefreshVoiceTable();
        window.sgrid->repaint();
    };
    return BuildImage(window.voices, window.SelectedModel(), fileName, window.Op(), hooks);
}

// "Сохранить образ": check the limits, ask for a .bix file, build the image into it.
void TFmain::SaveBinBtnClick() {
    if (BuildInProgress) return;
    StopPreview();
    if (!CheckVoiceLimits(SelectedModel(), voices.VoiceCount(), voices.DataVolume(), MaxVolume,
                          MessageButtons::Ok, Op(), VoiceLimit))
        return;

    // The dialog may change the current folder; nothing else in the program expects that.
    const QString folder = QDir::currentPath();
    SaveBinDialog.defaultExtension = QStringLiteral("bix");
    SaveBinDialog.filter = QStringLiteral("*.bix|*.bix");
    SaveBinDialog.initialFolder = RememberedFolder(QStringLiteral("SaveBinDialog"));
    const QString fileName = Dlg().SaveFile(SaveBinDialog);
    QDir::setCurrent(folder);
    if (fileName.isEmpty()) return;
    RememberFolder(QStringLiteral("SaveBinDialog"), fileName);

    if (BuildWindowImage(*this, fileName))
        Op().ShowMessage("Готово", CaptionMessage, MessageIcon::Information, MessageButtons::Ok);
}
