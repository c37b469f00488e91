// The system sound output on the sound server's own client library, libpulse (PipeWire serves the same
// protocol). Each start opens its own connection with its own event thread and one playback stream at
// the preview's format; the server asks for samples and the stream's write callback hands it the
// wave's samples round after round, so nothing ever waits for the server to make room. A stop closes
// the stream and the connection under the thread's lock, then ends the thread: after that no callback
// can run and the wave is no longer read. Nothing outlives the output, so nothing is left for the end
// of the process to tear down.

#include <algorithm>
#include <cstdint>

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include "player/preview_wave.h"
#include "player/sound_output.h"

namespace {

constexpr std::uint32_t BytesPerSecond = PreviewSampleRate * 2;
constexpr std::uint32_t ServerDefault = std::uint32_t(-1);
// What the server holds ahead of the speaker: a tenth of a second, enough to play on through a busy
// moment of the machine, little enough that the next voice is heard at once.
constexpr pa_buffer_attr Buffer{.maxlength = ServerDefault,
                                .tlength = BytesPerSecond / 10,
                                .prebuf = ServerDefault,
                                .minreq = ServerDefault,
                                .fragsize = ServerDefault};

class PulseSoundOutput : public SoundOutput {
  public:
    bool PlayLooped(const QByteArray& wave) override {
        // A wave without samples still asks for the server: there is nothing to hear, but whether
        // there is a sound output is told all the same.
        size_ = wave.size() < qsizetype(WaveHeaderSize) + 2
                    ? 0
                    : std::size_t(wave.size() - qsizetype(WaveHeaderSize)) & ~std::size_t(1);
        samples_ = size_ == 0 ? nullptr : wave.constData() + WaveHeaderSize;
        at_ = 0;
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        bool playing = pa_threaded_mainloop_start(loop_) == 0;
        pa_threaded_mainloop_lock(loop_);
        playing = playing && Connect() && (size_ == 0 || Open());
        pa_threaded_mainloop_unlock(loop_);
        if (!playing) Stop();
        return playing;
    }

    void Stop() override {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    ~PulseSoundOutput() override { Stop(); }

  private:
    // Called with the loop locked: connects to the server; false when there is none.
    bool Connect() {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zaliv");
        if (!context_) return false;
        pa_context_set_state_callback(context_, &PulseSoundOutput::Wake, loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return false;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Called with the loop locked: opens the playback stream on the default sink; false when the
    // server has nowhere to play it.
    bool Open() {
        const pa_sample_spec format{PA_SAMPLE_S16LE, PreviewSampleRate, 1};
        stream_ = pa_stream_new(context_, "Прослушивание голоса", &format, nullptr);
        if (!stream_) return false;
        pa_stream_set_state_callback(stream_, &PulseSoundOutput::Wake, loop_);
        pa_stream_set_write_callback(stream_, &PulseSoundOutput::Feed, this);
        if (pa_stream_connect_playback(stream_, nullptr, &Buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    static void Wake(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void Wake(pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // On the event thread: the server has room for wanted bytes; they are copied from the samples,
    // starting over at their end.
    static void Feed(pa_stream* stream, std::size_t wanted, void* output) {
        auto& self = *static_cast<PulseSoundOutput*>(output);
        while (wanted >= 2) {
            const std::size_t n = std::min(wanted & ~std::size_t(1), self.size_ - self.at_);
            if (pa_stream_write(stream, self.samples_ + self.at_, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            self.at_ = (self.at_ + n) % self.size_;
            wanted -= n;
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    const char* samples_ = nullptr;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeSystemSoundOutput() {
    return std::make_unique<PulseSoundOutput>();
}
