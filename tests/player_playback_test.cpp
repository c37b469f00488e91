// The system sound output against a real sound server: a private PulseAudio with a null sink, started
// for these tests in their own folder, whose monitor is recorded to hear what was played.

#include <array>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "player/preview_wave.h"
#include "player/sound_output.h"

namespace {

// A sound server of our own: nothing of the machine's sound setup is touched.
class PulseServer {
public:
    // Empty when it runs; otherwise why it could not be started.
    QString Start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) return QStringLiteral("pulseaudio is not installed");
        if (!dir_.isValid()) return QStringLiteral("no temporary folder");
        socket_ = dir_.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            env.insert(QString::fromLatin1(v), dir_.path());
        server_.setProcessEnvironment(env);
        // Its log goes to a file: a pipe nobody reads would fill and stop the server.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
        // The sink runs at the preview's own format, so what it receives is recorded without resampling.
        server_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                                QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                                QStringLiteral("module-null-sink sink_name=preview rate=22050 channels=1 format=s16le"),
                                QStringLiteral("-L"),
                                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_});
        if (!server_.waitForStarted(5000)) return QStringLiteral("pulseaudio did not start: ") + server_.errorString();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (server_.state() != QProcess::Running)
                return QStringLiteral("pulseaudio ended, see its log");
            QProcess info;
            info.setProcessEnvironment(ClientEnvironment());
            info.start(QStandardPaths::findExecutable(QStringLiteral("pactl")), {QStringLiteral("info")});
            if (info.waitForFinished(3000) && info.exitCode() == 0) return {};
            QThread::msleep(100);
        }
        return QStringLiteral("pulseaudio did not answer within 10 s");
    }

    ~PulseServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(2000);
    }

    QString Address() const { return QStringLiteral("unix:") + socket_; }
    QProcessEnvironment ClientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), Address());
        return env;
    }

private:
    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
};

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
    for (std::size_t k = 0; k < samples.size(); ++k) PutLe16(p + WaveHeaderSize + 2 * k, std::uint16_t(samples[k]));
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

// Records what the server's sink receives, as raw 16-bit mono samples at the preview's rate.
class SinkRecorder {
public:
    explicit SinkRecorder(const PulseServer& server) {
        recorder_.setProcessEnvironment(server.ClientEnvironment());
        recorder_.start(QStandardPaths::findExecutable(QStringLiteral("parec")),
                        {QStringLiteral("--device=preview.monitor"), QStringLiteral("--raw"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                         QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    }
    // True once the recorder delivers (silence, before anything plays).
    bool Started() {
        if (!recorder_.waitForStarted(5000)) return false;
        QElapsedTimer clock;
        clock.start();
        while (recorder_.bytesAvailable() == 0 && clock.elapsed() < 5000) recorder_.waitForReadyRead(100);
        return recorder_.bytesAvailable() > 0;
    }
    std::vector<std::int16_t> Finish() {
        recorder_.terminate();
        recorder_.waitForFinished(5000);
        const QByteArray raw = recorder_.readAllStandardOutput();
        std::vector<std::int16_t> samples(std::size_t(raw.size() / 2));
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] = std::int16_t(GetLe16(reinterpret_cast<const std::uint8_t*>(raw.constData()) + 2 * k));
        return samples;
    }

private:
    QProcess recorder_;
};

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
