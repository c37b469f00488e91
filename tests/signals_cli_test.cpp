// zaliv-cli build and write stopped by a signal: Ctrl+C (INT), TERM, and HUP when the terminal closes.

#include <csignal>

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/pseudo_terminal.h"
#include "support/sound_fixture.h"

namespace {

// Reads the program's standard error until text has come; whether it came within timeoutMs.
bool WaitForError(QProcess& cli, QByteArray& err, const QByteArray& text, int timeoutMs = 10000) {
    // waitForReadyRead reports on the current read channel, so that must be standard error.
    cli.setReadChannel(QProcess::StandardError);
    while (!err.contains(text)) {
        // The timeout covers one wait for new output and starts anew with each arrival. The wait
        // also ends when the program does, hence the last read below.
        if (!cli.waitForReadyRead(timeoutMs)) {
            err += cli.readAllStandardError();
            return err.contains(text);
        }
        err += cli.readAllStandardError();
    }
    return true;
}

void Signal(QProcess& cli, int signal) {
    // The program must still be running, since processId() is 0 once it has ended; the tests wait
    // for its output before they signal.
    ASSERT_EQ(::kill(pid_t(cli.processId()), signal), 0);
}

class CliSignals : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Voice(const QString& name, std::uint32_t bytes) {
        // Data length and sample count both equal the number of data bytes, so the head agrees
        // with the data.
        return WriteSoundFile(Path(name), {.dataLength = bytes,
                                           .sampleCount = bytes,
                                           .coding = 1,
                                           .data = std::vector<std::uint8_t>(bytes, 0x42)});
    }
};

TEST_F(CliSignals, HupOrTermDuringABuildLeavesTheLinkAndItsEarlierTargetAsTheyWere) {
    const QString voice = Voice("v.tlm", 2 << 20);
    ASSERT_TRUE(QDir(dir.path()).mkdir("saved"));
    const QString target = WriteFile(Path("saved/target.bix"), "earlier image");
    const QString output = Path("out.bix");
    // The output is a link into another folder: an interrupted build must keep the link as a link
    // and the file behind it byte for byte.
    ASSERT_TRUE(QFile::link(target, output));
    QStringList args{"build", "--model", "5m", "--output", output};
    for (int i = 0; i < 40; ++i) args << voice;  // 80 MB of voices: the walk takes a while

    for (const int signal : {SIGHUP, SIGTERM}) {
        QProcess cli;
        cli.start(QStringLiteral(ZALIV_CLI), args);
        QByteArray err;
        // Waiting for this message makes the signal meet a build that is under way.
        ASSERT_TRUE(WaitForError(cli, err, "Обработка файлов...")) << err.constData();
        Signal(cli, signal);
        ASSERT_TRUE(cli.waitForFinished(10000));
        err += cli.readAllStandardError();
        // A normal exit with code 1 means that the program caught the signal and ended by itself;
        // death by the signal would be CrashExit.
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(cli.exitCode(), 1) << err.constData();
        EXPECT_TRUE(err.contains(("Прервано: образ не собран, файл " + output + " не изменен").toUtf8()))
            << err.constData();
        EXPECT_EQ(ReadFileBytes(target), QByteArray("earlier image"));
        EXPECT_EQ(QFileInfo(output).symLinkTarget(), target);
        EXPECT_EQ(QDir(Path("saved")).entryList(QDir::Files), QStringList{"target.bix"}) << "no partial file";
    }
}

TEST_F(CliSignals, ACtrlCDuringTheLastVoiceIsAnsweredAndTheImageCompleted) {
    PseudoTerminal terminal;
    if (!terminal.Valid()) GTEST_SKIP() << "no pseudo-terminal here";
    const std::uint32_t bytes = 64u << 20;  // long enough to be still copying when the signal comes
    const QString voice = Voice("v.tlm", bytes);
    const QString output = Path("out.bix");
    QProcess cli;
    cli.setStandardErrorFile(terminal.Name());  // a terminal: the walk is drawn, voice by voice
    // With one voice the first is also the last, so the signal comes at a point from which the
    // build goes through to the end with code 0.
    cli.start(QStringLiteral(ZALIV_CLI), {"build", "--model", "5m", "--output", output, voice});
    // Standard error goes to the terminal, so its text is read from there and not from QProcess.
    ASSERT_TRUE(terminal.WaitFor("1 из 1: v.tlm", 10000)) << terminal.seen.constData();
    Signal(cli, SIGINT);
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0);
    EXPECT_TRUE(terminal.WaitFor(
        "Слишком поздно для отмены: последний голос уже копируется, образ будет собран полностью", 2000))
        << terminal.seen.constData();
    // The directory's 64 sectors, then the voice's head and data in whole sectors.
    EXPECT_EQ(QFileInfo(output).size(), (64 + (qint64(bytes) + 4 + 511) / 512) * 512);
}

class CliWriteSignals : public CliSignals {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkpath("disks/1.E"));
        ASSERT_TRUE(QFile(Path("disks/0.fixed.img")).open(QIODevice::WriteOnly));
        QFile card(Path("disks/1.img"));
        // resize fills the card with zeros, so four zero bytes at its head later mean that nothing
        // was written there.
        ASSERT_TRUE(card.open(QIODevice::WriteOnly) && card.resize(qint64(256) << 20));
        WriteFile(Path("disks/1.E/old.txt"), "old");  // the card holds files: the question is asked
        // An image of 250 MB, all but its head a hole: the copy takes a while.
        QFile image(WriteFile(Path("image.bix"), "TOLM"));
        // 250 MiB fits the card's 256.
        ASSERT_TRUE(image.resize(qint64(250) << 20));
    }
    QStringList Args(bool yes) const {
        QStringList args{"write", Path("image.bix"), "--device", "1", "--disks", Path("disks")};
        if (yes) args << "--yes";
        return args;
    }
    QByteArray CardHead() const {
        QFile card(Path("disks/1.img"));
        // A card that cannot be opened gives an empty array, which differs from four zeros and so
        // fails the check.
        return card.open(QIODevice::ReadOnly) ? card.read(4) : QByteArray();
    }
};

TEST_F(CliWriteSignals, HupAtTheQuestionSaysNothingWasWritten) {
    PseudoTerminal terminal;
    if (!terminal.Valid()) GTEST_SKIP() << "no pseudo-terminal here";
    QProcess cli;
    cli.setStandardInputFile(terminal.Name());  // someone at the terminal could answer
    cli.start(QStringLiteral(ZALIV_CLI), Args(false));
    QByteArray err;
    // Just standard input is the terminal here; standard error is still a pipe that WaitForError
    // can read.
    ASSERT_TRUE(WaitForError(cli, err, "Да или нет?")) << err.constData();
    Signal(cli, SIGHUP);
    ASSERT_TRUE(cli.waitForFinished(10000));
    err += cli.readAllStandardError();
    // Unlike build, write ends through the signal itself after its message, which QProcess reports
    // as CrashExit.
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << "ended by the signal, as before";
    EXPECT_TRUE(err.contains("Прервано: на карту ничего не записано")) << err.constData();
    EXPECT_EQ(CardHead(), QByteArray(4, '\0'));
}

TEST_F(CliWriteSignals, HupDuringTheCopySaysTheCardMayHoldPartOfTheImage) {
    PseudoTerminal terminal;
    if (!terminal.Valid()) GTEST_SKIP() << "no pseudo-terminal here";
    QProcess cli;
    cli.setStandardErrorFile(terminal.Name());  // a terminal: the progress of the copy is drawn
    // With --yes no answer is needed, so standard input is not set to the terminal.
    cli.start(QStringLiteral(ZALIV_CLI), Args(true));
    // The carriage return begins a progress line that is redrawn in place, and 0 is the first
    // amount told.
    ASSERT_TRUE(terminal.WaitFor("\r0 из ", 10000)) << terminal.seen.constData();  // the copy has begun
    Signal(cli, SIGHUP);
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);
    // The text may still wait in the terminal after the program has ended, so it is read with a
    // timeout.
    EXPECT_TRUE(terminal.WaitFor(
        "Прервано во время записи: образ на карте может быть неполным, запишите его заново", 2000))
        << terminal.seen.constData();
    EXPECT_FALSE(terminal.seen.contains("Готово"));
}

}  // namespace
