/*
 * Runs the list command of the command-line program as a separate process and checks its exit
 * code, its error text and the exact bytes of the list. Each test works in a temporary folder of
 * its own, so they share no state. The codes seen are 0 for a list written, 1 for a refused sound
 * file or a list that cannot be created, and 2 for wrong usage. Two tests put a list with known
 * contents in place first, to show that a refusal leaves it untouched.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/sound_fixture.h"

namespace {

struct CliRun {
    int exitCode;
    QString out, err;
};

// Closing the write channel gives the program an end of input, so it cannot wait for any. An exit
// code of -1 means that it did not start or did not end within 30 seconds; as no test expects -1,
// either case fails the check.
CliRun ZalivCli(const QStringList& arguments) {
    QProcess cli;
    cli.setProcessChannelMode(QProcess::SeparateChannels);
    cli.start(QStringLiteral(ZALIV_CLI), arguments);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(30000)) return {-1, {}, {}};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

// The placeholder keeps a file that cannot be opened apart from an empty one.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST(ListCommand, WritesBareNamesWithCrLf) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("one"));
    QDir().mkpath(dir.filePath("two"));
    const QString a = WriteSoundFile(dir.filePath("one/Гусь.tlm"), {.dataLength = 10});
    const QString b = WriteSoundFile(dir.filePath("two/b c .tlm"), {.dataLength = 20});
    const QString list = dir.filePath("list.txt");
    const CliRun run = ZalivCli({"list", "--output", list, a, b});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The folders are dropped, the blank before the extension is kept, the Cyrillic name is
    // written as UTF-8, and the last entry ends with CR LF too.
    EXPECT_EQ(Contents(list), QByteArray("\xd0\x93\xd1\x83\xd1\x81\xd1\x8c.tlm\r\nb c .tlm\r\n"));
}

TEST(ListCommand, ARefusedFileLeavesTheListUnwritten) {
    QTemporaryDir dir;
    const QString a = WriteSoundFile(dir.filePath("a.tlm"), {.dataLength = 10});
    const QString bad = WriteSoundFile(dir.filePath("bad.tlm"), {.magic = "RIFF"});
    const QString missing = dir.filePath("missing.tlm");
    const QString list = WriteFile(dir.filePath("list.txt"), "kept.tlm\r\n");
    // The good file comes first and both bad ones are reported, so the command goes on checking
    // after a refusal and yet writes nothing, not even the good name.
    const CliRun run = ZalivCli({"list", "--output", list, a, missing, bad});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Файл " + missing + " не найден")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Файл " + bad + " - неверный формат")) << run.err.toStdString();
    EXPECT_EQ(Contents(list), QByteArray("kept.tlm\r\n"));
}

TEST(ListCommand, ANameWithALineBreakOrTabIsRefusedAndTheListLeftAsItWas) {
    QTemporaryDir dir;
    const QString a = WriteSoundFile(dir.filePath("a.tlm"), {.dataLength = 10});
    const QString list = WriteFile(dir.filePath("list.txt"), "kept.tlm\r\n");
    // Each would read back as other entries: "two" and "lines.tlm", or "tab" alone.
    const std::pair<const char*, const char*> names[] = {
        {"two\nlines.tlm", "two?lines.tlm"}, {"cr\rhere.tlm", "cr?here.tlm"}, {"tab\tin.tlm", "tab?in.tlm"}};
    // The second string of each pair is the name as the message shows it, with a question mark for
    // the control character, which keeps the message on one line.
    for (const auto& [name, shown] : names) {
        const QString odd = WriteSoundFile(dir.filePath(QString::fromUtf8(name)), {.dataLength = 20});
        const CliRun run = ZalivCli({"list", "--output", list, a, odd});
        EXPECT_EQ(run.exitCode, 1) << shown;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка: Список не записан: в имени файла «") +
                                     QString::fromUtf8(shown) +
                                     QStringLiteral("» есть перевод строки или другой управляющий знак")))
            << run.err.toStdString();
        EXPECT_EQ(Contents(list), QByteArray("kept.tlm\r\n"));
    }
}

TEST(ListCommand, UsageAndUnwritableList) {
    QTemporaryDir dir;
    const QString a = WriteSoundFile(dir.filePath("a.tlm"), {.dataLength = 10});
    // Wrong usage has its own code, 2, apart from the 1 of a command that was understood but
    // failed.
    EXPECT_EQ(ZalivCli({"list", a}).exitCode, 2) << "no --output";
    EXPECT_EQ(ZalivCli({"list", "--output", dir.filePath("l.txt")}).exitCode, 2) << "no sound file";
    // The parent folder does not exist, and the command does not create it.
    const QString unwritable = dir.filePath("no folder/l.txt");
    const CliRun run = ZalivCli({"list", "--output", unwritable, a});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Не удалось создать список " + unwritable)) << run.err.toStdString();
}

}  // namespace
