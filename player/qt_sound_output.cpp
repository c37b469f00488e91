// The system sound output through Qt Multimedia, where the sound server's client library is not at
// hand (Windows): a QAudioSink pulling from a device that runs over the wave's samples again and again.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include "player/preview_wave.h"
#include "player/sound_output.h"

namespace {

// Reads the samples without end: at their end it starts over.
class LoopDevice : public QIODevice {
  public:
    explicit LoopDevice(const char* samples, qint64 size) : samples_(samples), size_(size) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + size_; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 done = 0;
        while (done < maxSize) {
            const qint64 n = std::min(maxSize - done, size_ - pos_);
            std::copy_n(samples_ + pos_, n, data + done);
            done += n;
            pos_ = (pos_ + n) % size_;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    const char* samples_;
    qint64 size_;
    qint64 pos_ = 0;
};

class QtSoundOutput : public SoundOutput {
  public:
    bool PlayLooped(const QByteArray& wave) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return false;
        const qint64 size = wave.size() - qint64(WaveHeaderSize);
        if (size < 2) return true;  // no samples: nothing to hear, but nothing is wrong
        QAudioFormat format;
        format.setSampleRate(int(PreviewSampleRate));
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        loop_ = std::make_unique<LoopDevice>(wave.constData() + WaveHeaderSize, size & ~qint64(1));
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->start(loop_.get());
        if (sink_->error() != QAudio::NoError) {
            Stop();
            return false;
        }
        return true;
    }

    void Stop() override {
        if (sink_) sink_->stop();
        sink_.reset();
        loop_.reset();
    }

    ~QtSoundOutput() override { Stop(); }

  private:
    std::unique_ptr<LoopDevice> loop_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeSystemSoundOutput() {
    return std::make_unique<QtSoundOutput>();
}
