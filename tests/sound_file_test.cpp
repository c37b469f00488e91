/*
 * Checks the 512-byte header at the front of a .tlm sound at three levels: bytes in memory parsed
 * and written back, files on disk passed through the intake check, and the two sounds shipped in
 * the source tree. The parse test fixes the field offsets that the other tests build on. Damaged
 * or odd headers are made in memory, then written to a temporary folder, because the intake check
 * takes a path. The last test covers the display names of the codings.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "support/sound_fixture.h"
#include "voices/sound_file.h"

namespace {

struct HeaderCase {
    const char* name;
    QByteArray bytes;
    HeaderReadResult expected;
};

// Fills bytes 17 to 511, everything behind the coding byte at offset 16. It works on its own copy,
// which must hold at least 512 bytes.
QByteArray WithReservedNoise(QByteArray b) {
    for (int i = 17; i < 512; ++i) b[i] = char(0xA5);
    return b;
}

TEST(SoundFileHeader, ReadsFieldsLittleEndian) {
    std::vector<std::uint8_t> b(512, 0);
    // Offsets: magic 0, dataLength 4, sampleCount 8, durationMs 12, coding 16. The bytes 78 56 34
    // 12 must read as 0x12345678; the values with the top bit set show which fields are signed.
    const std::uint8_t start[] = {'T',  'O',  'L',  'M',  0x78, 0x56, 0x34, 0x12, 0x01,
                                  0x00, 0x00, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x82};
    std::copy(std::begin(start), std::end(start), b.begin());
    const SoundFileHeader h = ParseSoundFileHeader(b);
    EXPECT_TRUE(h.HasMagic());
    EXPECT_EQ(h.dataLength, 0x12345678u);
    EXPECT_EQ(h.sampleCount, 0x81000001u);
    EXPECT_EQ(h.durationMs, -1);
    EXPECT_EQ(h.coding, 0x82);

    // Filled with 0xEE so that a byte the writer leaves untouched, reserved ones included, breaks
    // the comparison.
    std::vector<std::uint8_t> written(512, 0xEE);
    WriteSoundFileHeader(h, written);
    EXPECT_EQ(written, b);
}

TEST(SoundFileHeader, IntakeAcceptsOnlyTheMagicInTheFirstFourBytes) {
    QTemporaryDir dir;
    const std::vector<HeaderCase> cases = {
        {"plain", SoundFileBytes({.dataLength = 4, .data = {1, 2, 3, 4}}), HeaderReadResult::Ok},
        {"reserved bytes not zero", WithReservedNoise(SoundFileBytes({})), HeaderReadResult::Ok},
        {"data length 0, exactly 512 bytes", SoundFileBytes({.dataLength = 0}), HeaderReadResult::Ok},
        {"coding 3", SoundFileBytes({.coding = 3}), HeaderReadResult::Ok},
        {"lower-case magic", SoundFileBytes({.magic = "tolm"}), HeaderReadResult::BadFormat},
        {"magic one byte late", QByteArray(" TOLM") + QByteArray(600, '\0'), HeaderReadResult::BadFormat},
        {"magic only later in the file", QByteArray(16, 'x') + QByteArray("TOLM") + QByteArray(600, '\0'),
         HeaderReadResult::BadFormat},
        {"shorter than a header", QByteArray("TOLM") + QByteArray(100, '\0'), HeaderReadResult::BadFormat},
        {"511 bytes", SoundFileBytes({}).left(511), HeaderReadResult::BadFormat},
        {"empty file", QByteArray(), HeaderReadResult::BadFormat},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = WriteFile(dir.filePath(QString::number(n++) + ".tlm"), c.bytes);
        SoundFileHeader h;
        EXPECT_EQ(ReadSoundFileHeader(path, h), c.expected) << c.name;
    }
    SoundFileHeader h;
    EXPECT_EQ(ReadSoundFileHeader(dir.filePath("missing.tlm"), h), HeaderReadResult::NotFound);
    EXPECT_EQ(ReadSoundFileHeader(dir.path(), h), HeaderReadResult::NotFound) << "a folder is no file";
}

TEST(SoundFileHeader, BuiltInSoundsHaveTheirHeaders) {
    struct Expected {
        const char* file;
        qint64 size;
        std::uint32_t dataLength, sampleCount;
        std::int32_t durationMs;
    };
    // The numbers depend on each other: 648254 - 512 = 647742 data bytes, at 2 bytes a sample
    // 323871 samples, which at 22050/s last 14688 ms.
    for (const Expected& e : {Expected{"ALARMSOUND.tlm", 648254, 647742, 323871, 14688},
                              Expected{"TIMERSOUND.tlm", 40436, 39924, 19962, 905}}) {
        QFile f(QStringLiteral(ZALIV_SOURCE_DIR "/resources/sounds/") + e.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << e.file;
        const QByteArray all = f.readAll();
        // Stops the test on a wrong size, before 512 bytes are read through p.
        ASSERT_EQ(all.size(), e.size) << e.file;
        const auto* p = reinterpret_cast<const std::uint8_t*>(all.constData());
        const SoundFileHeader h = ParseSoundFileHeader({p, 512});
        EXPECT_TRUE(h.HasMagic());
        EXPECT_EQ(h.dataLength, e.dataLength);
        EXPECT_EQ(h.sampleCount, e.sampleCount);
        EXPECT_EQ(h.durationMs, e.durationMs);
        EXPECT_EQ(h.coding, CodingPcm16);
        EXPECT_EQ(all.size(), 512 + qint64(h.dataLength));
        EXPECT_EQ(all.mid(17, 495), QByteArray(495, '\0')) << "reserved bytes are zero";
    }
}

TEST(SoundFileHeader, CodingNames) {
    EXPECT_EQ(CodingName(0), QStringLiteral("АДИКМ"));
    EXPECT_EQ(CodingName(1), QStringLiteral("ИКМ 8"));
    EXPECT_EQ(CodingName(2), QStringLiteral("ИКМ 16"));
    // A coding without a name gives an empty string, though intake accepts a header with coding 3.
    EXPECT_EQ(CodingName(3), QString());
    EXPECT_EQ(CodingName(-1), QString());
}

}  // namespace
