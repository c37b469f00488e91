/*
 * Switches one looped preview on and off; wave_ is both the playing flag and the buffer the output
 * reads in place.
 */
#include "player/preview_player.h"

#include "common/operator.h"
#include "player/preview_wave.h"
#include "player/sound_output.h"

bool PreviewPlayer::StartPreview(const QString& path) {
    std::optional<QByteArray> wave = ReadPreviewWave(path, op_);
    if (!wave) return false;
    wave_ = std::move(wave);
    if (playingChanged) playingChanged(true);
    // PlayLooped comes first, so each start tries the output again even after the message was
    // shown.
    if (!output_.PlayLooped(*wave_) && !toldNoOutput_) {
        toldNoOutput_ = true;
        op_.ShowMessage(NoSoundOutputText, CaptionMessage, MessageIcon::Information, MessageButtons::Ok);
    }
    return true;
}

void PreviewPlayer::StopPreview() {
    if (!wave_) return;
    output_.Stop();
    // IsPlaying() still returns true inside this callback.
    if (playingChanged) playingChanged(false);
    wave_.reset();
}

void PreviewPlayer::PlayButtonClicked(const QString& selectedPath) {
    if (IsPlaying())
        StopPreview();
    else
        StartPreview(selectedPath);
}

void PreviewPlayer::CurrentRowChanged(int row, const QString& path) {
    if (!IsPlaying()) return;
    StopPreview();
    // If this file is refused, the old voice stays stopped.
    if (row >= 1) StartPreview(path);
}
