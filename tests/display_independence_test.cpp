// A label is the same bytes whatever fonts the machine has, whatever its font settings and its screen:
// zaliv-cli draws it in another process under such set-ups and must give what this process gives.

#include <gtest/gtest.h>

#include <vector>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "display/rasteriser.h"

namespace {

QByteArray Bytes(const std::vector<std::uint8_t>& record, std::size_t extent) {
    return QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(extent));
}

struct Record {
    QStringList arguments;  // after "zaliv-cli", without --output
    QByteArray bytes;       // as this process draws it
};

std::vector<Record> Records() {
    std::vector<std::uint8_t> b(1536);
    std::vector<Record> records;
    RenderLabel6(b, 12, QStringLiteral("Вальдшнеп#зов"), false);
    records.push_back(
        {{"label", "--model", "6", "--number", "12", "--name", "Вальдшнеп#зов"}, Bytes(b, 512)});
    RenderLabel56(b, 7, QStringLiteral("Гусь белолобый"), true);
    records.push_back({{"label", "--model", "56", "--number", "7", "--name", "Гусь белолобый", "--framed"},
                       Bytes(b, 1536)});
    RenderGlyph6(b, QChar(u'4'), 49, 28, true, 40);
    records.push_back({{"glyph", "--model", "6", "--code", "52", "--width", "49", "--height", "28",
                        "--rotated", "--size", "40"},
                       Bytes(b, 512)});
    return records;
}

// The face settings a machine might have: smoothing, light hinting, the auto-hinter, and another face
// put first for our family names.
constexpr const char* ChangedSettings = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir>CACHE</cachedir>
  <match target="pattern">
    <edit name="family" mode="prepend" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="autohint" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>rgb</const></edit>
  </match>
</fontconfig>
)";

constexpr const char* NoFonts = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <cachedir>CACHE</cachedir>
</fontconfig>
)";

TEST(DisplayIndependence, SameBytesWithoutFontsWithOtherSettingsAndOtherScreens) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto writeConfig = [&](const char* name, const char* text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(text).replace("CACHE", dir.filePath(QStringLiteral("cache")).toUtf8()));
        return path;
    };
    const QString noFonts = writeConfig("none.conf", NoFonts);
    const QString changed = writeConfig("changed.conf", ChangedSettings);

    const std::vector<std::pair<const char*, QStringList>> setups = {
        {"no fonts at all", {"FONTCONFIG_FILE=" + noFonts}},
        {"other font settings", {"FONTCONFIG_FILE=" + changed}},
        {"a high-resolution screen", {"QT_FONT_DPI=192", "QT_SCALE_FACTOR=2"}},
    };
    for (const auto& [setup, variables] : setups) {
        for (const Record& record : Records()) {
            SCOPED_TRACE(std::string(setup) + ": " + record.arguments.join(u' ').toStdString());
            const QString output = dir.filePath(QStringLiteral("record.bin"));
            QFile::remove(output);
            QProcess cli;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString& v : variables) env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
            cli.setProcessEnvironment(env);
            cli.start(QStringLiteral(ZALIV_CLI), record.arguments + QStringList{"--output", output});
            ASSERT_TRUE(cli.waitForFinished(60000));
            ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
            QFile f(output);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), record.bytes);
        }
    }
}

TEST(DisplayIndependence, LabelsAreTheBytesTheyHaveAlwaysBeen) {
    // Fixed once from records that were looked at; a change here changes every card the program makes.
    // It follows only from our own drawing code, the shipped face and the font engine (FreeType).
    const char* expected[] = {
        "62639a4fe47d71445295043eb8c9fb9ffd8a3968aacf5ec8b0b12b6b9795bef2",
        "1e99280e0b578f8c532d5d334d9a2a72af70e08c2f8bf47abd18ad650ebe40e1",
        "a85f9eeebc9842571488f7fa0e4f74457b1ab9e85af6a30fd91e65ac7cc36990",
    };
    const std::vector<Record> records = Records();
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(QCryptographicHash::hash(records[i].bytes, QCryptographicHash::Sha256).toHex(),
                  QByteArray(expected[i]))
            << records[i].arguments.join(u' ').toStdString();
}

}  // namespace
