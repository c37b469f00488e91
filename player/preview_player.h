#pragma once
// The preview player's state: the one PreviewWave, present while a voice plays. The window and the
// command line drive it; it owns no widget and tells the button's picture through a callback.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

class Operator;
class SoundOutput;

class PreviewPlayer {
  public:
    PreviewPlayer(SoundOutput& output, Operator& op) : output_(output), op_(op) {}
    ~PreviewPlayer() {
        playingChanged = nullptr;  // the button may already be gone
        StopPreview();
    }
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    bool IsPlaying() const { return wave_.has_value(); }
    // The wave being played; only while playing.
    const QByteArray& Wave() const { return *wave_; }

    // Decodes the file and starts it looped; called only while stopped. Returns whether it plays: a
    // refused file leaves the player stopped, its message shown. A file that cannot be opened throws
    // std::runtime_error before anything changes. Without a sound output the player still counts as
    // playing, and says so once.
    bool StartPreview(const QString& path);

    // Stops the sound, then frees the wave. Does nothing while stopped.
    void StopPreview();

    // The play button: stopped, plays the selected row's path (an empty path fails to open); playing,
    // stops.
    void PlayButtonClicked(const QString& selectedPath);

    // A new current row (also the same row clicked again): a playing preview starts the row's voice
    // from its beginning, or stops on the header row (row 0). While stopped nothing starts.
    void CurrentRowChanged(int row, const QString& path);

    // Told true when a wave is created and false when it is freed: the play button's picture.
    std::function<void(bool playing)> playingChanged;

  private:
    SoundOutput& output_;
    Operator& op_;
    std::optional<QByteArray> wave_;
    bool toldNoOutput_ = false;
};

// The operator's message when the machine has no sound output.
inline constexpr const char* NoSoundOutputText = "Звуковой выход не найден: голоса прослушиваются без звука.";
