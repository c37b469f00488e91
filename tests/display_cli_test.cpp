// zaliv-cli label, picture, glyph and preview: what they write and how they refuse bad arguments.

#include <gtest/gtest.h>

#include <vector>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "display/preview.h"
#include "display/rasteriser.h"
#include "support/sound_fixture.h"

namespace {

struct CliRun {
    int exitCode;
    QString errors;
};

// Runs the real program and waits up to a minute. A run that does not finish gives -1, which none
// of the tests here expects, so it fails the check on the exit code.
CliRun RunCli(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(ZALIV_CLI), args);
    if (!cli.waitForFinished(60000)) return {-1, QStringLiteral("timed out")};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardError())};
}

class DisplayCli : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char* name) { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

// Compares a picture's file with the record drawn in this process, byte for byte, then checks the
// sizes of the others: 512 bytes for a model 56 picture or glyph, 1024 for a model 6 picture.
TEST_F(DisplayCli, RecordsAreWrittenWithTheirExtent) {
    const CliRun run = RunCli({"picture", "--model", "56", "BADPOWER56", "--output", Path("b.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::vector<std::uint8_t> record(512);
    RenderPicture56(record, QStringLiteral("BADPOWER56"));
    EXPECT_EQ(ReadFileBytes(Path("b.bin")), QByteArray(reinterpret_cast<const char*>(record.data()), 512));

    ASSERT_EQ(RunCli({"picture", "--model", "6", "BADPOWER", "--output", Path("p.bin")}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(Path("p.bin")).size(), 1024);
    ASSERT_EQ(RunCli({"glyph", "--model", "56", "--code", "48", "--width", "18", "--height", "32", "--size",
                      "25", "--output", Path("g.bin")})
                  .exitCode,
              0);
    // The glyph's record opens with its width and height: 18 is 0x12 and 32 is 0x20.
    EXPECT_EQ(ReadFileBytes(Path("g.bin")).left(2), QByteArray("\x12\x20"));
    EXPECT_EQ(ReadFileBytes(Path("g.bin")).size(), 512);
}

// The .png ending of the output name selects an image instead of the raw record. At four image
// pixels to a device pixel, 256 x 128 stands for a 64 x 32 label, and the 512 x 256 of the model
// 56 picture for 128 x 64.
TEST_F(DisplayCli, PngIsTheRecordEnlargedFourTimes) {
    ASSERT_EQ(RunCli({"label", "--model", "6", "--number", "1", "--name", "Утка", "--output", Path("l.png")})
                  .exitCode,
              0);
    const QImage png(Path("l.png"));
    ASSERT_EQ(png.size(), QSize(256, 128));
    // The dotted rule of the plain background: device pixel (0, 0) lit, (1, 0) dark, each 4 x 4.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // QImage::pixel gives alpha, red, green and blue, so lit is opaque white and dark is
            // opaque black. The offset of 4 in the next check steps to the neighbouring device
            // pixel.
            EXPECT_EQ(png.pixel(i, j), 0xFFFFFFFFu);
            EXPECT_EQ(png.pixel(4 + i, j), 0xFF000000u);
        }
    ASSERT_EQ(RunCli({"picture", "--model", "56", "LOGO56", "--output", Path("logo.png")}).exitCode, 0);
    EXPECT_EQ(QImage(Path("logo.png")).size(), QSize(512, 256));
}

TEST_F(DisplayCli, RefusesBadArgumentsAndWritesNothing) {
    // Each row spoils one thing: an unknown picture, an unknown model, a negative number, a
    // missing number, a glyph of 100 x 100, and a glyph of no width. The rest of the row is kept
    // plausible, so that the refusal comes from that one thing.
    const std::vector<QStringList> bad = {
        {"picture", "--model", "6", "NOSUCH", "--output", Path("x.bin")},
        {"picture", "--model", "5", "LOGO", "--output", Path("x.bin")},
        {"label", "--model", "6", "--number", "-1", "--name", "a", "--output", Path("x.bin")},
        {"label", "--model", "56", "--name", "a", "--output", Path("x.bin")},
        {"glyph", "--model", "6", "--code", "48", "--width", "100", "--height", "100", "--size", "20",
         "--output", Path("x.bin")},
        {"glyph", "--model", "56", "--code", "48", "--width", "0", "--height", "10", "--size", "20",
         "--output", Path("x.bin")},
    };
    for (const QStringList& args : bad) {
        const CliRun run = RunCli(args);
        // Bad arguments end with code 2 and the usage text on the error stream.
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Использование"))) << run.errors.toStdString();
        // All rows name the same output, so checking after each run shows which one first left a
        // file behind.
        EXPECT_FALSE(QFile::exists(Path("x.bin"))) << args.join(u' ').toStdString();
    }
}

// The names include brackets and a leading #, which must reach the preview just as they stand. The
// expected image comes from RefreshPreview in this process, given the same names in the same
// order.
TEST_F(DisplayCli, PreviewIsTheWindowsBoxForTheTableAndRow) {
    const QStringList names = {"Утка.tlm", "Гусь [2].tlm", "Вальдшнеп.tlm", "#Кряква.tlm", "Перепел.tlm"};
    QStringList paths;
    for (const QString& n : names)
        paths << WriteSoundFile(dir.filePath(n), {.dataLength = 100, .sampleCount = 100});
    // The first three through a list of bare names beside it, the rest named on the command line.
    WriteFile(dir.filePath("bank.txt"), names.mid(0, 3).join(QStringLiteral("\r\n")).toUtf8());

    // Both runs use the same five sounds. Row 5 lies beyond the three names taken from the list,
    // so it also shows that the files from the command line follow them; row 2 falls within the
    // list.
    for (const auto& [model, row] : {std::pair{"6", 5}, std::pair{"56", 2}}) {
        SCOPED_TRACE(model);
        const CliRun run = RunCli(QStringList{"preview", "--model", model, "--row", QString::number(row),
                                              "--list", dir.filePath("bank.txt")} +
                                  paths.mid(3) + QStringList{"--output", Path("p.png")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        PreviewScreens expected;
        const DeviceModel m =
            QLatin1String(model) == QLatin1String("6") ? DeviceModel::Model6 : DeviceModel::Model56;
        RefreshPreview(expected, names, row, m, false);
        // Images in different formats do not compare equal, and a loaded PNG need not have the
        // format of the drawn screen, so it is converted first.
        EXPECT_EQ(QImage(Path("p.png")).convertToFormat(QImage::Format_RGB32),
                  m == DeviceModel::Model6 ? expected.oledscreen : expected.oledscreen56);
    }
    // With one sound given, row 6 is refused as a bad argument and no image is written.
    EXPECT_EQ(RunCli({"preview", "--model", "6", "--row", "6", paths[0], "--output", Path("q.png")}).exitCode,
              2);
    EXPECT_FALSE(QFile::exists(Path("q.png")));
}

}  // namespace
