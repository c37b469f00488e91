// Pipes, sockets and devices named where zaliv-cli reads a file: every reader refuses them at once with
// the message that input has for a bad file, instead of waiting forever on the open or the first read.

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#include "support/sound_fixture.h"

namespace {

struct CliRun {
    bool ended = false;  // before HangLimitMs
    int exitCode = -1;
    QString err;
};

// A reader that waits on a pipe waits forever; a command still running after this long is taken for
// one that hangs, and killed. (Far above the few milliseconds a refusal takes, so that a busy machine
// never fails it.)
constexpr int HangLimitMs = 10000;

// The command is given HangLimitMs from its start to its end; one that hangs is killed.
CliRun RunCli(const QStringList& args, const QString& folder) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + folder + QStringLiteral("/no-server"));
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(folder);
    cli.start(QStringLiteral(ZALIV_CLI), args);
    cli.closeWriteChannel();
    CliRun r;
    if (!cli.waitForStarted()) return r;
    r.ended = cli.waitForFinished(HangLimitMs);
    if (!r.ended) {
        cli.kill();
        cli.waitForFinished();
    }
    r.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.err = QString::fromUtf8(cli.readAllStandardError());
    return r;
}

class CliInputs : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The things that are no files, each under a name a sound file or a list would have.
    std::vector<QString> NoFiles(const char* extension) {
        const QString pipe = Path("pipe") + extension, socket = Path("socket") + extension;
        const QString device = Path("device") + extension, pipeLink = Path("pipe-link") + extension;
        EXPECT_TRUE(MakePipe(pipe));
        EXPECT_TRUE(MakeSocket(socket));
        EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));  // never ends, never blocks
        EXPECT_TRUE(QFile::link(pipe, pipeLink));
        return {pipe, socket, device, pipeLink};
    }
};

TEST_F(CliInputs, APipeSocketOrDeviceAsASoundFileIsABadFormat) {
    const QString good =
        WriteSoundFile(Path("good.tlm"), {.dataLength = 2, .sampleCount = 2, .data = {1, 2}});
    for (const QString& bad : NoFiles(".tlm")) {
        const QString badFormat = QStringLiteral("Файл ") + bad + QStringLiteral(" - неверный формат");
        const QStringList commands[] = {
            {"voices", good, bad},
            {"list", "--output", Path("list.txt"), good, bad},
            {"build", "--model", "6", "--output", Path("out.bix"), good, bad},
            {"preview", "--model", "6", "--row", "1", "--output", Path("screen.png"), good, bad},
            {"wave", bad, "--output", Path("out.wav")},
            {"play", bad},
        };
        for (const QStringList& command : commands) {
            const CliRun r = RunCli(command, dir.path());
            const std::string what = (command.front() + u' ' + bad).toStdString();
            ASSERT_TRUE(r.ended) << what << " still waits after ten seconds";
            EXPECT_EQ(r.exitCode, 1) << what << '\n' << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(badFormat)) << what << '\n' << r.err.toStdString();
        }
        for (const char* output : {"list.txt", "out.bix", "out.wav"})
            EXPECT_FALSE(QFile::exists(Path(output)));
    }
}

TEST_F(CliInputs, APipeSocketOrDeviceAsAListIsAListThatCannotBeOpened) {
    for (const QString& bad : NoFiles(".txt")) {
        const QString cannotOpen = QStringLiteral("Не удалось открыть список ") + bad;
        const QStringList commands[] = {
            {"build", "--model", "5m", "--output", Path("out.bix"), "--list", bad},
            {"preview", "--model", "56", "--row", "0", "--output", Path("screen.png"), "--list", bad},
        };
        for (const QStringList& command : commands) {
            const CliRun r = RunCli(command, dir.path());
            const std::string what = (command.front() + u' ' + bad).toStdString();
            ASSERT_TRUE(r.ended) << what << " still waits after ten seconds";
            EXPECT_EQ(r.exitCode, 1) << what << '\n' << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(cannotOpen)) << what << '\n' << r.err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(Path("out.bix")));
        EXPECT_FALSE(QFile::exists(Path("screen.png")));
    }
}

TEST_F(CliInputs, AListEntryThatIsAPipeIsABadFormatAndTheBuildEnds) {
    ASSERT_TRUE(MakePipe(Path("pipe.tlm")));
    WriteSoundFile(Path("good.tlm"), {});
    const QString list = WriteFile(Path("bank.txt"), "good.tlm\r\npipe.tlm\r\n");
    const CliRun r =
        RunCli({"build", "--model", "5m", "--output", Path("out.bix"), "--list", list}, dir.path());
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Файл ") + Path("pipe.tlm") + QStringLiteral(" - неверный формат")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("out.bix")));
}

}  // namespace
