// zaliv-cli wave and play, run as the operator runs them.

#include <array>
#include <csignal>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "support/pulse_server.h"
#include "support/sound_fixture.h"

namespace {

// An exit code of -1 marks a run that did not end by itself: it crashed, never started or had to
// be killed.
struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

CliRun RunCli(const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(ZALIV_CLI), args);
    // Closing standard input gives a command that reads it an end of file, so it cannot sit
    // waiting for Enter.
    cli.closeWriteChannel();
    CliRun r;
    // After a kill the process still has to be waited for, so that QProcess is not destroyed while
    // it runs.
    if (!cli.waitForFinished(20000)) {
        cli.kill();
        cli.waitForFinished();
        r.err = "did not end";
        return r;
    }
    r.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = cli.readAllStandardOutput();
    r.err = cli.readAllStandardError();
    return r;
}

TEST(CliWave, WritesThePreviewWave) {
    QTemporaryDir dir;
    const QString sound = WriteSoundFile(
        dir.filePath("a.tlm"), {.dataLength = 2, .sampleCount = 3, .coding = 0, .data = {0x7F, 0x80}});
    const QString wave = dir.filePath("a.wav");
    const CliRun r = RunCli({QStringLiteral("wave"), sound, QStringLiteral("--output"), wave});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QByteArray expected = QByteArray::fromHex(
        "52494646"
        "2a000000"
        "57415645"
        "666d7420"
        "10000000"
        "0100"
        "0100"
        "22560000"
        "44ac0000"
        "0200"
        "1000"
        "64617461"
        "06000000"
        "0b00edffe9ff");
    // The whole file is compared, so a change in any header field or sample shows.
    EXPECT_EQ(ReadFileBytes(wave), expected);
}

// Exit code 1 stands for a file that cannot be used, 2 for a wrong command line. The runs share
// one output path, so each check that it does not exist also covers the runs before it.
TEST(CliWave, RefusalsAndUsage) {
    QTemporaryDir dir;
    const QString wave = dir.filePath("out.wav");
    // A 600-byte file claiming 2^31 samples.
    const QString huge =
        WriteSoundFile(dir.filePath("huge.tlm"),
                       {.sampleCount = 0x80000000u, .coding = 2, .data = std::vector<std::uint8_t>(88, 0)});
    CliRun r = RunCli({QStringLiteral("wave"), huge, QStringLiteral("--output"), wave});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("не может быть прослушан")) << r.err.constData();
    EXPECT_FALSE(QFile::exists(wave)) << "nothing written for a refused file";

    r = RunCli({QStringLiteral("wave"), dir.filePath("missing.tlm"), QStringLiteral("--output"), wave});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("missing.tlm")) << r.err.constData();
    EXPECT_FALSE(QFile::exists(wave));

    // A sparse gigabyte of an unknown coding claiming the most samples a header can: no 4 GB wave.
    const QString sparse =
        WriteSoundFile(dir.filePath("sparse.tlm"), {.sampleCount = 0xFFFFFFFFu, .coding = 7});
    // Growing the file by resize writes no data, which keeps a gigabyte cheap where the file
    // system supports sparse files.
    ASSERT_TRUE(QFile(sparse).resize(qint64(1) << 30));
    r = RunCli({QStringLiteral("wave"), sparse, QStringLiteral("--output"), wave});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains("не может быть прослушан: число отсчетов в заголовке (4294967295) дает больше часа "
                       "звучания"))
        << r.err.constData();
    EXPECT_FALSE(QFile::exists(wave));

    r = RunCli({QStringLiteral("wave"), huge});
    EXPECT_EQ(r.exitCode, 2) << "--output is required";
}

TEST(CliPlay, WithoutASoundServerSaysSoAndEnds) {
    QTemporaryDir dir;
    const QString sound =
        WriteSoundFile(dir.filePath("a.tlm"), {.sampleCount = 2, .coding = 2, .data = {1, 0, 2, 0}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the client at a socket that does not exist in the test's own folder, so a sound
    // server running on the machine is not found instead.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + dir.filePath("no-server"));
    const CliRun r = RunCli({QStringLiteral("play"), sound}, env);
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    // Counted and not just searched for, because the message must appear once.
    EXPECT_EQ(r.err.count("Звуковой выход не найден"), 1) << r.err.constData();
}

TEST(CliPlay, PlaysUntilCtrlCTheTerminalClosingOrEnter) {
    PulseServer server;
    const QString reason = server.Start();
    if (!reason.isEmpty()) GTEST_SKIP() << "no sound server: " << reason.toStdString();
    QTemporaryDir dir;
    std::vector<std::uint8_t> data;
    // Low byte first, so sample k is 0x1000 + k: for k = 5 the bytes 0x05, 0x10 make 0x1005. The
    // rising ramp is easy to find again in the recording.
    for (int k = 0; k < 200; ++k) data.insert(data.end(), {std::uint8_t(k), 0x10});
    const QString sound =
        WriteSoundFile(dir.filePath("a.tlm"), {.sampleCount = 200, .coding = 2, .data = data});

    // A signal ends it in order, as Enter does; 0 stands for Enter.
    for (const int stop : {SIGINT, SIGHUP, 0}) {
        SinkRecorder recorder(server);
        ASSERT_TRUE(recorder.Started());
        QProcess cli;
        cli.setProcessEnvironment(server.ClientEnvironment());
        cli.start(QStringLiteral(ZALIV_CLI), {QStringLiteral("play"), sound});
        ASSERT_TRUE(cli.waitForStarted());
        // Here a timeout is the success. Even at 8000 samples a second 200 samples last 25 ms, so
        // a program still running after 1.5 seconds is repeating the voice.
        EXPECT_FALSE(cli.waitForFinished(1500))
            << "plays on until told: " << cli.readAllStandardError().constData();
        if (stop == 0)
            cli.write("\n");
        else
            ::kill(pid_t(cli.processId()), stop);
        ASSERT_TRUE(cli.waitForFinished(5000)) << "stop " << stop;
        // A signal left to its default action would end the process as a crash, so a normal exit
        // shows that the program handled it.
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 0);
        const std::vector<std::int16_t> heard = recorder.Finish();
        // 0x1000 + k, round after round.
        std::size_t ramp = 0;
        // Counts steps of exactly 1 inside the ramp, which leaves out silence and the jump back
        // from the last sample to the first. One round gives at most 199 steps, so more than 796
        // takes over four rounds.
        for (std::size_t i = 1; i < heard.size(); ++i)
            if (heard[i] == heard[i - 1] + 1 && heard[i] > 0x1000 && heard[i] < 0x1000 + 200) ++ramp;
        EXPECT_GT(ramp, 199u * 4) << "several rounds of the voice reached the sink";
    }
}

// Quick stops one after another, as an operator auditions voice after voice: Enter waiting before the
// sound has started, Enter and the signals as soon as it plays. Every run ends in order, also through
// the sound library's teardown at the exit.
TEST(CliPlay, ManyQuickRunsEachEndInOrder) {
    PulseServer server;
    const QString reason = server.Start();
    if (!reason.isEmpty()) GTEST_SKIP() << "no sound server: " << reason.toStdString();
    QTemporaryDir dir;
    const QString sound = WriteSoundFile(dir.filePath("a.tlm"),
                                         {.sampleCount = 4, .coding = 2, .data = {1, 0, 2, 0, 3, 0, 4, 0}});
    // 0 stands for Enter; -1 for Enter sent before the program has even started playing.
    const std::array stops{-1, 0, SIGINT, SIGTERM, SIGHUP};
    // Thirty runs over five ways to stop give each of them six turns.
    for (int run = 0; run < 30; ++run) {
        const int stop = stops[std::size_t(run) % stops.size()];
        QProcess cli;
        cli.setProcessEnvironment(server.ClientEnvironment());
        // waitForReadyRead watches the current read channel, and the line waited for below comes
        // on standard error.
        cli.setReadChannel(QProcess::StandardError);
        cli.start(QStringLiteral(ZALIV_CLI), {QStringLiteral("play"), sound});
        ASSERT_TRUE(cli.waitForStarted());
        // Gathers the output across reads, since the awaited word may arrive in pieces, even split
        // inside a Cyrillic letter.
        QByteArray err;
        if (stop == -1) {
            cli.write("\n");
        } else {
            // The signals are taken once it says it plays.
            while (!err.contains("Прослушивание") && cli.waitForReadyRead(5000))
                err += cli.readAllStandardError();
            // The loop above also ends when nothing arrives for 5 seconds, so the text is checked
            // again before a signal is sent.
            ASSERT_TRUE(err.contains("Прослушивание")) << "run " << run << ": " << err.constData();
            if (stop == 0)
                cli.write("\n");
            else
                ::kill(pid_t(cli.processId()), stop);
        }
        ASSERT_TRUE(cli.waitForFinished(5000)) << "run " << run << ", stop " << stop;
        // Adds what came after the last read, so that a failure message shows the complete output.
        err += cli.readAllStandardError();
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit)
            << "run " << run << ", stop " << stop << ": " << err.constData();
        EXPECT_EQ(cli.exitCode(), 0) << "run " << run << ", stop " << stop << ": " << err.constData();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // QCoreApplication keeps a reference to argc, so both must last until the tests are done;
    // GoogleTest then takes its own flags out of the same arguments.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
