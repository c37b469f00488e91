// The two file kinds as the desktop knows them: the package's MIME description, compiled by the
// system's own update-mime-database into a database of the test, and asked through Qt's reader of it.

#include <cstdlib>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/sound_fixture.h"

namespace {

TEST(FileKinds, VoicesAndImagesAreKnownByExtensionAndByTheirFirstBytes) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) GTEST_SKIP() << "update-mime-database not found (Debian package shared-mime-info)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mime = dir.filePath(QStringLiteral("share/mime"));
    // update-mime-database takes the MIME folder and reads the descriptions from its "packages"
    // subfolder, so both levels must exist before the copy.
    ASSERT_TRUE(QDir().mkpath(mime + QStringLiteral("/packages")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZALIV_SOURCE_DIR "/packaging/zaliv-mime.xml"),
                            mime + QStringLiteral("/packages/zaliv.xml")));
    QProcess update;
    update.start(tool, {mime});
    // This is false on a timeout and also when the tool could not be started, so the exit code is
    // looked at only after a real end.
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
    // Ours first, then the system's; nothing of the user's own.
    ::setenv("XDG_DATA_DIRS",
             (dir.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/share")).toUtf8(), 1);
    ::setenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toUtf8(), 1);

    const QByteArray tolm = SoundFileBytes({.dataLength = 4});
    // The first five cases share the same bytes. A .bix file is thus told from a voice by its
    // extension alone, in either letter case, and without an extension the bytes decide for a
    // voice. Bytes that match nothing fall back to the general binary type.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* type;
    } cases[] = {
        {"Утка.tlm", tolm, "application/x-tolm-voice"},
        {"УТКА.TLM", tolm, "application/x-tolm-voice"},
        {"bank.bix", tolm, "application/x-tolm-image"},
        {"bank.BIX", tolm, "application/x-tolm-image"},
        {"voice without extension", tolm, "application/x-tolm-voice"},
        {"other without extension", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"),
         "application/octet-stream"},
    };
    // Qt finds its MIME data through the XDG variables, so they have to be set before the first
    // lookup.
    QMimeDatabase db;
    for (const auto& c : cases) {
        const QString path = WriteFile(dir.filePath(QString::fromUtf8(c.name)), c.bytes);
        EXPECT_EQ(db.mimeTypeForFile(path).name(), QString::fromLatin1(c.type)) << c.name;
    }
    EXPECT_EQ(db.mimeTypeForName(QStringLiteral("application/x-tolm-voice")).comment(),
              QStringLiteral("TOLM voice"));
}

}  // namespace
