// The window's side of the voice preview: the play button, and the preview following the current row.
// The player itself lives in the core; here it is only wired to the button and the table.

#include <QIcon>
#include <QToolButton>

#include "app/zaliv_new.h"
#include "player/preview_player.h"
#include "player/sound_output.h"

struct PreviewState {
    std::unique_ptr<SoundOutput> systemOutput;  // empty while a test's output is used
    std::unique_ptr<PreviewPlayer> player;
};

namespace {

constexpr int StoppedPicture = 4;  // play triangle
constexpr int PlayingPicture = 5;  // square

}  // namespace

void TFmain::UseSoundOutput(SoundOutput& output) {
    StopPreview();
    preview_ = std::make_shared<PreviewState>();
    preview_->player = std::make_unique<PreviewPlayer>(output, *op_);
    preview_->player->playingChanged = [this](bool playing) {
        B_play->setIcon(QIcon(ImageList1[playing ? PlayingPicture : StoppedPicture]));
    };
}

void TFmain::StartPreview(const QString& path) {
    if (!preview_) {
        auto output = MakeSystemSoundOutput();
        UseSoundOutput(*output);
        preview_->systemOutput = std::move(output);
    }
    preview_->player->StartPreview(path);
}

void TFmain::StopPreview() {
    if (preview_) preview_->player->StopPreview();
}

bool TFmain::PreviewPlaying() const {
    return preview_ && preview_->player->IsPlaying();
}

void TFmain::B_playClick() {
    if (PreviewPlaying()) {
        StopPreview();
        return;
    }
    // The header row has no path: the open fails and the handler shows why.
    const int row = voices.CurrentRow();
    StartPreview(row >= 1 ? voices.Cell(row, ColPath) : QString());
}

void TFmain::PreviewFollowsCurrentRow() {
    if (!PreviewPlaying()) return;
    const int row = voices.CurrentRow();
    preview_->player->CurrentRowChanged(row, row >= 1 ? voices.Cell(row, ColPath) : QString());
}
