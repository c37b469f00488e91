#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "image/builder.h"
#include "image_support.h"
#include "support/loop_device.h"
#include "support/sound_fixture.h"

namespace {

struct CliRun {
    int exitCode;
    QString errors;
};

class CliBuild : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString output = dir.filePath("out.bix");

    CliRun Cli(const QStringList& args, const QString& workingDirectory = {}) {
        QProcess p;
        p.setWorkingDirectory(workingDirectory.isEmpty() ? dir.path() : workingDirectory);
        p.start(QStringLiteral(ZALIV_CLI), QStringList{"build"} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString Sound(const QString& name, std::uint32_t length) {
        return WriteSoundFile(dir.filePath(name), {.dataLength = length,
                                                   .sampleCount = length,
                                                   .coding = 1,
                                                   .data = std::vector<std::uint8_t>(length, 0x42)});
    }
};

TEST_F(CliBuild, ListEntriesBesideTheListThenNamedFilesGiveTheCoreImage) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("bank"));
    const QString a = Sound("bank/Утка.tlm", 600), b = Sound("bank/Гусь.tlm", 10), c = Sound("extra.tlm", 0);
    WriteFile(dir.filePath("bank/list.txt"), "Утка.tlm\r\nГусь.tlm\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));

    const CliRun run = Cli({"--model", "56", "--output", output, "--list", dir.filePath("bank/list.txt"), c},
                           dir.filePath("elsewhere"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QByteArray bytes = ReadFileBytes(output);
    // Three voices: labels in 9 sectors, then the voices from sector 265 on.
    EXPECT_EQ(bytes.mid(0, 64), QByteArray::fromHex("544f4c4d 0300 0300 000100 ffffffffff"
                                                    "090100 a8fdff 01 000000000000000000"
                                                    "0b0100 f6ffff 01 000000000000000000"
                                                    "0c0100 000000 01 000000000000000000"));
    EXPECT_EQ(bytes.size(), (265 + 2 + 1 + 1) * 512);

    ScriptedOperator op;
    const QString core = dir.filePath("core.bix");
    ASSERT_TRUE(BuildImage(TableOf({a, b, c}), DeviceModel::Model56, core, op));
    EXPECT_EQ(bytes, ReadFileBytes(core));
}

TEST_F(CliBuild, RefusalsEndWithoutAnImage) {
    const QString voice = Sound("v.tlm", 600);
    // A 612-byte file whose header claims 0xFFFFFFF0 data bytes: the table's 32-bit total wraps to 0.
    const QString huge = WriteSoundFile(
        dir.filePath("huge.tlm"), {.dataLength = 0xFFFFFFF0, .data = std::vector<std::uint8_t>(100, 1)});
    QStringList hundred;
    for (int i = 0; i < 100; ++i) hundred << voice;
    struct Case {
        QStringList args;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {{"--model", "5m", "--output", output, dir.filePath("missing.tlm")}, 1, " не найден"},
        {{"--model", "6", "--output", output, "--max-volume", "1023", voice},
         1,
         "Ошибка: Превышен максимальный объем"},
        {{"--model", "6", "--output", output, huge}, 1, "Ошибка: Превышен максимальный объем"},
        {QStringList{"--model", "5m", "--output", output} + hundred, 1,
         "Ошибка: Превышено допустимое количество голосов"},
        {{"--model", "6", "--output", dir.filePath("no/folder/out.bix"), voice},
         1,
         "Ошибка: Ошибка создания файла образа"},
        {{"--model", "7", "--output", output, voice}, 2, "модель должна быть 5m, 6 или 56"},
        {{"--model", "6", voice}, 2, "нужен параметр --output"},
        {{"--model", "6", "--output", output, "--list", dir.filePath("nolist.txt")},
         1,
         "Не удалось открыть список"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.error))) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.error;
    }
    // The same hundred pass for a model with room for 250.
    EXPECT_EQ(Cli(QStringList{"--model", "6", "--output", output} + hundred).exitCode, 0);
    EXPECT_EQ(Cli({"--model", "6", "--output", output, "--max-volume", "1024", voice}).exitCode, 0);
}

TEST_F(CliBuild, AnOutputThatIsAPipeLinkOrAVoiceIsRefusedAndStaysAsItWas) {
    const QString voice = Sound("v.tlm", 600);
    const QByteArray voiceBytes = ReadFileBytes(voice);
    // The kind of link /dev/stdout is, made in the test's folder: a fault here must not cost the machine
    // its own /dev/stdout. The program's standard output is a pipe to the test.
    const QString stdoutLink = dir.filePath("stdout.bix");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/1"), stdoutLink));
    const std::pair<QString, QString> cases[] = {
        {stdoutLink, stdoutLink + " — канал, а не файл"},
        {voice, voice + " — это файл голоса " + voice},
    };
    for (const auto& [output, refusal] : cases) {
        const CliRun run = Cli({"--model", "6", "--output", output, voice});
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Ошибка: Ошибка создания файла образа: ") + refusal))
            << run.errors.toStdString();
    }
    EXPECT_EQ(QFileInfo(stdoutLink).symLinkTarget(), QStringLiteral("/proc/self/fd/1"));
    EXPECT_EQ(ReadFileBytes(voice), voiceBytes);
}

TEST_F(CliBuild, ALoopDeviceAsOutputIsRefusedAndTheDiskAndItsNodeStay) {
    TempFolder folder;
    LoopDevice loop(folder, 1 << 20);
    if (!loop.Reason().empty()) GTEST_SKIP() << loop.Reason();
    const QString voice = Sound("v.tlm", 600);
    const QString node = QString::fromStdString(loop.Device());
    const CliRun run = Cli({"--model", "5m", "--output", node, voice});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Ошибка: Ошибка создания файла образа: ") + node +
                                    QStringLiteral(" — устройство, а не файл")))
        << run.errors.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(loop.Device().c_str(), &st), 0) << "the device node is still there";
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(node).left(64 * 512), QByteArray(64 * 512, '\0'))
        << "nothing written to the disk";
}

}  // namespace
