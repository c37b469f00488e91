// The system sound output against a real sound server: a private PulseAudio with a null sink, started
// for these tests in their own folder, whose monitor is recorded to hear what was played.

#include <array>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "common/bytes.h"
#include "player/preview_wave.h"
#include "player/sound_output.h"
#include "support/pulse_server.h"

namespace {

// Lets the output run for a while with the event loop turning, as it does under the window.
void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

QByteArray WaveOf(const std::vector<std::int16_t>& samples) {
    QByteArray wave(qsizetype(WaveHeaderSize + 2 * samples.size()), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(wave.data());
    PutWaveHeader(p, std::uint32_t(samples.size()));
    for (std::size_t k = 0; k < samples.size(); ++k)
        PutLe16(p + WaveHeaderSize + 2 * k, std::uint16_t(samples[k]));
    return wave;
}

class RealPlayback : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new PulseServer;
        reason_ = server_->Start();
        // Clients of this process (Qt's audio, libpulse) find the server here.
        if (reason_.isEmpty()) qputenv("PULSE_SERVER", server_->Address().toLocal8Bit());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!reason_.isEmpty()) GTEST_SKIP() << "no sound server: " << reason_.toStdString();
    }

    static PulseServer* server_;
    static QString reason_;
};
PulseServer* RealPlayback::server_ = nullptr;
QString RealPlayback::reason_;

TEST_F(RealPlayback, ManyStartsAndStopsInARow) {
    const std::unique_ptr<SoundOutput> output = MakeSystemSoundOutput();
    std::vector<std::int16_t> samples(2205);
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = std::int16_t(k * 7);
    const QByteArray wave = WaveOf(samples);
    for (int cycle = 0; cycle < 300; ++cycle) {
        ASSERT_TRUE(output->PlayLooped(wave)) << "start " << cycle;
        // Stops at once, soon, and after some sound, as quick clicks along the table do.
        RunFor(std::array{0, 3, 30}[std::size_t(cycle % 3)]);
        output->Stop();
    }
}

// How many whole rounds of the pattern follow one another in the recording, from its first start.
int RoundsHeard(const std::vector<std::int16_t>& heard, const std::vector<std::int16_t>& pattern) {
    std::size_t at = 0;
    while (at + 1 < heard.size() && !(heard[at] == pattern[0] && heard[at + 1] == pattern[1])) ++at;
    std::size_t k = 0;
    while (at + k < heard.size() && heard[at + k] == pattern[k % pattern.size()]) ++k;
    return int(k / pattern.size());
}

TEST_F(RealPlayback, TheSinkReceivesTheSamplesLooped) {
    // A tenth of a second of a ramp, so each round and its seam can be told apart.
    std::vector<std::int16_t> samples(2205);
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = std::int16_t(1000 + k * 11);
    const QByteArray wave = WaveOf(samples);

    SinkRecorder recorder(*server_);
    ASSERT_TRUE(recorder.Started());
    const std::unique_ptr<SoundOutput> output = MakeSystemSoundOutput();
    ASSERT_TRUE(output->PlayLooped(wave));
    RunFor(1500);
    output->Stop();
    RunFor(300);
    const std::vector<std::int16_t> heard = recorder.Finish();
    EXPECT_GT(heard.size(), 2205u * 8) << "the recorder heard too little";
    EXPECT_GE(RoundsHeard(heard, samples), 8) << "a looped ramp, round after round";
    EXPECT_EQ(heard.back(), 0) << "silence after the stop";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
