#pragma once
// A PulseAudio server of the tests' own, in a temporary folder, with a null sink named "preview" at the
// preview's format (22050/s, 16-bit mono), and a recorder of what that sink receives. Nothing of the
// machine's own sound setup is used or touched.

#include <csignal>
#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>

#include "common/bytes.h"

class PulseServer {
  public:
    // Empty when it runs; otherwise why it could not be started.
    QString Start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) return QStringLiteral("pulseaudio is not installed");
        if (!dir_.isValid()) return QStringLiteral("no temporary folder");
        socket_ = dir_.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v :
             {"HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            env.insert(QString::fromLatin1(v), dir_.path());
        server_.setProcessEnvironment(env);
        // Its log goes to a file: a pipe nobody reads would fill and stop the server.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
        // The sink runs at the preview's own format, so what it receives is recorded without resampling.
        // It ends with the test, also when the test dies.
        server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server_.start(
            program,
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=preview rate=22050 channels=1 format=s16le"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_});
        if (!server_.waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start: ") + server_.errorString();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (server_.state() != QProcess::Running) return QStringLiteral("pulseaudio ended, see its log");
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
    // True once the recorder delivers (silence, before anything plays). A machine under heavy load
    // may take seconds for that; the wait ends as soon as it does.
    bool Started() {
        if (!recorder_.waitForStarted(15000)) return false;
        QElapsedTimer clock;
        clock.start();
        while (recorder_.bytesAvailable() == 0 && clock.elapsed() < 15000) recorder_.waitForReadyRead(100);
        return recorder_.bytesAvailable() > 0;
    }
    std::vector<std::int16_t> Finish() {
        recorder_.terminate();
        recorder_.waitForFinished(5000);
        const QByteArray raw = recorder_.readAllStandardOutput();
        std::vector<std::int16_t> samples(std::size_t(raw.size() / 2));
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] =
                std::int16_t(GetLe16(reinterpret_cast<const std::uint8_t*>(raw.constData()) + 2 * k));
        return samples;
    }

  private:
    QProcess recorder_;
};
