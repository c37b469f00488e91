/*
 * Builds card images from small voice tables with BuildImage and compares the result with expected
 * bytes, sector by sector. Directory entries, layout blocks and record heads are spelled out in
 * hex, while glyphs, labels and pictures are drawn again with the display functions, so those
 * checks cover placement and arguments rather than the drawing itself. An image starts with 64
 * directory sectors; the two screen models then have a screen area up to sector 255 and labels
 * from 256, and the voices follow. The later tests are about the output file and the operator:
 * cancelling, missing or replaced voices, links and special files as output, and a write that
 * fails partway.
 */
#include <array>
#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QDir>
#include <QTemporaryDir>

#include "display/rasteriser.h"
#include "image/builder.h"
#include "image_support.h"
#include "resources/sounds.h"
#include "support/file_size_limit.h"
#include "support/sound_fixture.h"

namespace {

// Gives each test its own folder, scripted operator and output path. The operator collects
// messages over the whole test, so tests that expect a different message per case make a local one
// instead.
class ImageBuild : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    ScriptedOperator op;
    // Initialised from dir, so it has to stay declared after it.
    QString image = dir.filePath("card.bix");

    QString Sound(const QString& name, const SoundFields& fields) {
        return WriteSoundFile(dir.filePath(name), fields);
    }

    // A sound of dataLength bytes whose data bytes are 1, 2, 3, ... (mod 251).
    QString Counting(const QString& name, std::uint32_t dataLength, std::uint32_t samples = 7,
                     std::uint8_t coding = 1) {
        // The values run from 1 to 251 and then start again, so they never equal the 0x00 or 0xFF
        // used as filling. As 251 does not divide 512, neighbouring sectors differ too, and a
        // sector copied from the wrong offset shows up.
        std::vector<std::uint8_t> data(dataLength);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(1 + i % 251);
        return Sound(name,
                     {.dataLength = dataLength, .sampleCount = samples, .coding = coding, .data = data});
    }

    // For builds that must succeed. It also demands that the shared operator has no messages at
    // all, so it cannot follow a build in the same test that left one there. The conditional keeps
    // messages[0] from being read when there is none.
    QByteArray Build(const VoiceTable& table, DeviceModel model, const BuildHooks& hooks = {}) {
        EXPECT_TRUE(BuildImage(table, model, image, op, hooks));
        EXPECT_TRUE(op.messages.empty()) << (op.messages.empty() ? "" : op.messages[0].text);
        return ReadFileBytes(image);
    }
};

// Record 0 is the directory header, so voice number k, counted from 1, has its entry in record k.
QByteArray Record(const QByteArray& image, int k) {
    return image.mid(16 * k, 16);
}

// The buffer starts as 0x5a rather than zero, so a byte that the renderer leaves unwritten shows
// up as a difference from the image.
QByteArray Label6(int number, const QString& fileName, bool framed) {
    QByteArray r(512, '\x5a');
    RenderLabel6(std::span(reinterpret_cast<std::uint8_t*>(r.data()), 512), number, MakeDisplayName(fileName),
                 framed);
    return r;
}

// A Model56 label takes three sectors, 1536 bytes, and has no framed twin, unlike the pair of
// one-sector labels on Model6.
QByteArray Label56(int number, const QString& fileName) {
    QByteArray r(1536, '\x5a');
    RenderLabel56(std::span(reinterpret_cast<std::uint8_t*>(r.data()), 1536), number,
                  MakeDisplayName(fileName), false);
    return r;
}

// The size decides how many sectors the picture may fill: 512 for an icon, 1024 or 1536 for the
// larger pictures that span two or three sectors.
QByteArray Picture6(const char* name, int size = 512) {
    QByteArray r(size, '\x5a');
    RenderPicture6(std::span(reinterpret_cast<std::uint8_t*>(r.data()), std::size_t(size)),
                   QString::fromLatin1(name));
    return r;
}

QByteArray Picture56(const char* name, int size = 512) {
    QByteArray r(size, '\x5a');
    RenderPicture56(std::span(reinterpret_cast<std::uint8_t*>(r.data()), std::size_t(size)),
                    QString::fromLatin1(name));
    return r;
}

// Returns the whole sound file; callers drop its first 512 bytes, the header, which does not go
// into the image.
QByteArray ResourceBytes(const char* name) {
    return ReadFileBytes(SoundResourcePath(QString::fromLatin1(name)));
}

// The directory of an empty table: its header, then the given records, zero to byte 16383, 0xFF after.
QByteArray EmptyDirectory(const char* headerAndRecordsHex) {
    // Two halves of 16384 bytes make 32768, which is the 64 sectors in front of everything else.
    return HexPadded(headerAndRecordsHex, 16384) + Filled(16384, '\xff');
}

// With no voices this model gets no screen area either, so the file ends after 64 sectors.
TEST_F(ImageBuild, EmptyModel5MIsTheDirectoryAlone) {
    const QByteArray bytes = Build(VoiceTable{}, DeviceModel::Model5M);
    EXPECT_EQ(bytes, EmptyDirectory("544f4c4d 0000 0000 000100 ffffffffff"));
}

// The layout blocks of both screen models, as the caller's firmware expects them.
const char* const Layout6[14] = {
    "08400864130208480f02081c170108000f010838af0a",
    "06400838af0a",
    "08400864130108480f01081c170008000f001838af0c",
    "08400864130108480f01081c170008000f001838af0f",
    "084008641f0108480f01081c1f0008000f001039af0d",
    "08400817 2f0b08572f0b08640f0108400f0208240f0308000f042858af0e",
    "084008382f0b08640f0008480f01081c0f0208000f032838af0e",
    "0060104c2f0d102eaf0c",
    "0060104c2f0d082e0f02182e0f03282e8f04",
    "0060104c2f0d102e0f03202e8f04",
    "0060104c2f0d182e8f04",
    "006000004f8020021f0030028f",
    "0860080fcf83",
    "0860102bcf87",
};
// Entry k is expected at the start of sector 192 + k, with zeros up to the end of that sector.
const char* const Layout56[6] = {
    "004040302f0d4710af0c", "004040302f0d40100f0254100f0368108f04", "004040302f0d4a100f035e108f04",
    "004040302f0d54108f04", "006000004f8019081f0030088f",           "08000f08cf83",
};

// Even without voices the screen area is written in full, so the image ends exactly where the
// labels would begin, at sector 256. The checks below together cover each of those sectors once.
TEST_F(ImageBuild, EmptyModel56HasDirectoryScreenAndNothingElse) {
    const QByteArray bytes = Build(VoiceTable{}, DeviceModel::Model56);
    ASSERT_EQ(bytes.size(), 256 * 512);
    EXPECT_EQ(Sectors(bytes, 0, 64), EmptyDirectory("544f4c4d 0000 0000 000100 ffffffffff"));

    struct Glyph {
        int sector;
        char16_t code;
        int width, height, pointSize;
    };
    // Large characters start at sector 64 and small ones at 96, with the digit as the offset: the
    // large 7 is in sector 71 and the small 7 in 103.
    std::vector<Glyph> glyphs;
    for (int d = 0; d < 10; ++d) {
        glyphs.push_back({64 + d, char16_t(u'0' + d), 18, 32, 25});
        glyphs.push_back({96 + d, char16_t(u'0' + d), 10, 20, 16});
    }
    glyphs.insert(
        glyphs.end(),
        {{74, u':', 8, 32, 25}, {75, u'.', 8, 32, 25}, {106, u':', 8, 20, 16}, {107, u'.', 8, 8, 16}});
    for (const Glyph& g : glyphs) {
        // Glyph buffers start as zeros, unlike the picture helpers: a glyph may cover only part of
        // its sector, and the image must hold zeros in the rest.
        QByteArray r(512, '\0');
        RenderGlyph56(std::span(reinterpret_cast<std::uint8_t*>(r.data()), 512), QChar(g.code), g.width,
                      g.height, false, g.pointSize);
        EXPECT_EQ(Sectors(bytes, g.sector), r) << g.sector;
    }
    // The logo fills three sectors, 128 to 130. The next picture draws only one sector into the
    // same buffer, so sectors 132 and 133 repeat the logo's bytes 512 to 1535, and the expected
    // bytes are taken from there.
    const QByteArray logo = Picture56("LOGO56", 1536);
    EXPECT_EQ(Sectors(bytes, 76), Picture56("INFINITY56"));
    EXPECT_EQ(Sectors(bytes, 77), Picture56("PAUSE56"));
    EXPECT_EQ(Sectors(bytes, 128, 3), logo);
    EXPECT_EQ(Sectors(bytes, 131), Picture56("BADPOWER56"));
    EXPECT_EQ(Sectors(bytes, 132, 2), logo.mid(512));  // what the picture buffer still holds
    EXPECT_EQ(Sectors(bytes, 134), Picture56("PAUSE56"));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Sectors(bytes, 192 + k), HexPadded(Layout56[k], 512)) << k;

    // The gaps between the used slots must stay 0xFF. Each run ends where the next slot begins,
    // for example 78 + 18 = 96, the first small digit, and 198 + 58 = 256.
    const std::pair<int, int> unclaimed[] = {{78, 18}, {108, 20}, {135, 57}, {198, 58}};
    for (auto [first, count] : unclaimed)
        EXPECT_EQ(Sectors(bytes, first, count), Filled(count * 512, '\xff')) << first;
}

// This model carries five function labels and two built-in sounds even when the table is empty.
// The size adds up as 256 + 2 * 5 label sectors + 1266 + 78 sound sectors = 1610.
TEST_F(ImageBuild, EmptyModel6CarriesFunctionsAndBuiltInSounds) {
    const QByteArray bytes = Build(VoiceTable{}, DeviceModel::Model6);
    ASSERT_EQ(bytes.size(), 1610 * 512);
    // The last two records point at the built-in sounds. Their first three bytes are the start
    // sector, low byte first: 0a0100 is 266 and fc0500 is 1532, which is 266 + 1266. The next four
    // bytes are repeated at the head of the sound itself.
    EXPECT_EQ(Sectors(bytes, 0, 64), EmptyDirectory("544f4c4d 0000 0500 000100 ffffffffff"
                                                    "12000000000000000000000000000000"
                                                    "14000000000000000000000000000000"
                                                    "16000000000000000000000000000000"
                                                    "18000000000000000000000000000000"
                                                    "1a000000000000000000000000000000"
                                                    "0a0100e10efb02000000000000000000"
                                                    "fc050006b2ff02000000000000000000"));

    // A function has two label sectors like a voice, but both hold the same picture, so sectors
    // 256 + 2j and 257 + 2j are equal.
    const char* functions[] = {"LIGHTLABEL", "CLOCKLABEL", "ALARMLABEL", "STOPWATCHLABEL", "TIMERLABEL"};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(Sectors(bytes, 256 + 2 * j), Picture6(functions[j])) << j;
        EXPECT_EQ(Sectors(bytes, 257 + 2 * j), Picture6(functions[j])) << j;
    }
    // The sizes are pinned because the sector numbers depend on them. The alarm has 648254 - 512 =
    // 647742 data bytes; with the 4-byte head that is 647746, which rounds up to 1266 sectors. The
    // timer has 39924 + 4 = 39928 bytes, so 78 sectors with 8 zero bytes at the end.
    const QByteArray alarm = ResourceBytes("ALARMSOUND"), timer = ResourceBytes("TIMERSOUND");
    ASSERT_EQ(alarm.size(), 648254);
    ASSERT_EQ(timer.size(), 40436);
    EXPECT_EQ(Sectors(bytes, 266, 1266),
              QByteArray::fromHex("e10efb02") + alarm.mid(512) + Filled(1266 * 512 - 4 - 647742, 0));
    EXPECT_EQ(Sectors(bytes, 1532, 78),
              QByteArray::fromHex("06b2ff02") + timer.mid(512) + Filled(78 * 512 - 4 - 39924, 0));

    struct Glyph {
        int sector;
        char16_t code;
        int width, height;
        bool rotated;
        int pointSize;
    };
    // Same slots as on Model56, but the large characters are drawn rotated here and the small ones
    // upright, so the flag is part of each expected glyph.
    std::vector<Glyph> glyphs;
    for (int d = 0; d < 10; ++d) {
        glyphs.push_back({64 + d, char16_t(u'0' + d), 49, 28, true, 40});
        glyphs.push_back({96 + d, char16_t(u'0' + d), 15, 28, false, 20});
    }
    glyphs.insert(glyphs.end(), {{74, u':', 49, 16, true, 40},
                                 {75, u'.', 49, 16, true, 40},
                                 {106, u':', 15, 28, false, 20},
                                 {107, u'.', 5, 5, false, 20}});
    for (const Glyph& g : glyphs) {
        QByteArray r(512, '\0');
        RenderGlyph6(std::span(reinterpret_cast<std::uint8_t*>(r.data()), 512), QChar(g.code), g.width,
                     g.height, g.rotated, g.pointSize);
        EXPECT_EQ(Sectors(bytes, g.sector), r) << g.sector;
    }
    const std::pair<int, const char*> icons[] = {{76, "RING"},   {77, "TIMER"},        {78, "STOPWATCH"},
                                                 {79, "NORING"}, {108, "INFINITY"},    {109, "PAUSE"},
                                                 {134, "PAUSE"}, {135, "TIMERENDWORK"}};
    for (auto [sector, name] : icons) EXPECT_EQ(Sectors(bytes, sector), Picture6(name)) << name;
    const QByteArray logo = Picture6("LOGO", 1536);
    EXPECT_EQ(Sectors(bytes, 128, 3), logo);
    // BADPOWER covers two of the three sectors in its slot, so only sector 133 still shows the
    // logo, namely its last 512 bytes.
    EXPECT_EQ(Sectors(bytes, 131, 2), Picture6("BADPOWER", 1024));
    EXPECT_EQ(Sectors(bytes, 133), logo.mid(1024));
    for (int k = 0; k < 14; ++k) EXPECT_EQ(Sectors(bytes, 192 + k), HexPadded(Layout6[k], 512)) << k;

    const std::pair<int, int> unclaimed[] = {{80, 16}, {110, 18}, {136, 56}, {206, 50}};
    for (auto [first, count] : unclaimed)
        EXPECT_EQ(Sectors(bytes, first, count), Filled(count * 512, '\xff')) << first;
}

// D, the sector of the first voice, depends on how many label sectors the model puts before it:
// none for Model5M, two per voice and function for Model6, three per voice for Model56. The
// built-in sounds of Model6 come after the voices, so they add to the length but do not move D.
TEST_F(ImageBuild, FirstVoiceFollowsTheLabelsOfEachModel) {
    const QString a = Counting("a.tlm", 10), b = Counting("b.tlm", 10), c = Counting("c.tlm", 10);
    const VoiceTable table = TableOf({a, b, c});
    struct Case {
        DeviceModel model;
        const char* entries;  // the three voice entries, one sector each from D
        int length;           // sectors of the whole image
    };
    const Case cases[] = {
        {DeviceModel::Model5M,
         "400000 f9ffff 01 000000000000000000"
         "410000 f9ffff 01 000000000000000000"
         "420000 f9ffff 01 000000000000000000",
         64 + 3},
        {DeviceModel::Model6,
         "100100 f9ffff 01 000000000000000000"  // 256 + 2 * (3 + 5) = 272
         "110100 f9ffff 01 000000000000000000"
         "120100 f9ffff 01 000000000000000000",
         272 + 3 + 1266 + 78},
        {DeviceModel::Model56,
         "090100 f9ffff 01 000000000000000000"  // 256 + 3 * 3 = 265
         "0a0100 f9ffff 01 000000000000000000"
         "0b0100 f9ffff 01 000000000000000000",
         265 + 3},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Build(table, c.model);
        EXPECT_EQ(bytes.size(), c.length * 512) << c.entries;
        // Voices occupy records 1 to 3, so the entries begin at byte 16 and take 48 bytes. In them
        // f9ffff is the default sample count of 7 negated in 24 bits: 0x1000000 - 7 = 0xfffff9,
        // low byte first.
        EXPECT_EQ(bytes.mid(16, 48), QByteArray::fromHex(c.entries));
        // QByteArray yields char, which may be signed, so each byte is masked before the two are
        // joined. For Model6 the bytes 10 01 give 0x110 = 272.
        const int first = (bytes[16] & 0xff) | (bytes[17] & 0xff) << 8;  // D, as the entries say
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Sectors(bytes, first + k), HexPadded("f9ffff01 0102030405060708090a", 512)) << k;
    }
}

// A record is a 4-byte head plus the data, rounded up to whole sectors. So 508 data bytes fill one
// sector exactly and 509 need a second; likewise 1020 fit in two and 1021 take three. An empty
// sound still takes one sector for its head.
TEST_F(ImageBuild, VoiceRecordsTakeWholeSectorsWithZeroFill) {
    struct Case {
        std::uint32_t dataLength;
        int sectors;
        const char* nextEntry;  // the voice after it begins in the sector that follows
    };
    const Case cases[] = {
        {0, 1, "410000 000000 02"},   {1, 1, "410000 000000 02"},    {508, 1, "410000 000000 02"},
        {509, 2, "420000 000000 02"}, {1020, 2, "420000 000000 02"}, {1021, 3, "430000 000000 02"},
    };
    // The following voice has no data, no samples and coding 2, so its entry and record head are
    // 00000002 and cannot be mistaken for the first voice's f9ffff01.
    const QString next = Counting("next.tlm", 0, 0, 2);
    for (const Case& c : cases) {
        const QString path = Counting(QStringLiteral("v%1.tlm").arg(c.dataLength), c.dataLength);
        const QByteArray bytes = Build(TableOf({path, next}), DeviceModel::Model5M);
        const QByteArray data = ReadFileBytes(path).mid(512);
        ASSERT_EQ(data.size(), int(c.dataLength));
        ASSERT_EQ(bytes.size(), (64 + c.sectors + 1) * 512) << c.dataLength;
        EXPECT_EQ(Sectors(bytes, 64, c.sectors),
                  QByteArray::fromHex("f9ffff01") + data + Filled(c.sectors * 512 - 4 - int(c.dataLength), 0))
            << c.dataLength;
        EXPECT_EQ(Record(bytes, 2), HexPadded(c.nextEntry, 16)) << c.dataLength;
        EXPECT_EQ(Sectors(bytes, 64 + c.sectors), HexPadded("00000002", 512)) << c.dataLength;
    }
}

// The length declared in the header sets the record's size, not the bytes present. Here 4 + 600 =
// 604 bytes take two sectors: the 100 bytes found, 500 of 0xFF for the missing ones, then 420
// zeros. The head a8fdff is 600 negated in 24 bits.
TEST_F(ImageBuild, FileShorterThanItsDataLengthIsCompletedWithFF) {
    const QString path = Sound(
        "short.tlm",
        {.dataLength = 600, .sampleCount = 600, .coding = 1, .data = std::vector<std::uint8_t>(100, 0x11)});
    const QByteArray bytes = Build(TableOf({path}), DeviceModel::Model5M);
    ASSERT_EQ(bytes.size(), (64 + 2) * 512);
    EXPECT_EQ(Sectors(bytes, 64, 2), QByteArray::fromHex("a8fdff01") + Filled(100, '\x11') +
                                         Filled(500, '\xff') + Filled(1024 - 604, 0));
}

// Rows are not merged when they name the same file. Each record has 700 + 4 bytes and takes two
// sectors, so the second entry starts at 0x42 = 66.
TEST_F(ImageBuild, SameFileInTwoRowsGivesTwoRecords) {
    const QString path = Counting("twice.tlm", 700);
    const QByteArray bytes = Build(TableOf({path, path}), DeviceModel::Model5M);
    ASSERT_EQ(bytes.size(), (64 + 4) * 512);
    EXPECT_EQ(bytes.mid(16, 32), QByteArray::fromHex("400000 f9ffff 01 000000000000000000"
                                                     "420000 f9ffff 01 000000000000000000"));
    EXPECT_EQ(Sectors(bytes, 64, 2), Sectors(bytes, 66, 2));
    EXPECT_EQ(Sectors(bytes, 64).left(6), QByteArray::fromHex("f9ffff01 0102"));
}

// The head is (2^24 - samples) mod 2^24, low byte first, then the coding byte as it stands in the
// file, even for values such as 0x83 and 0xff. For 0xffffffff the low 24 bits are 0xffffff, whose
// negation is 1, hence 010000 and then 03.
TEST_F(ImageBuild, CodingCopiedUnchangedAndSampleCountNegatedIn24Bits) {
    struct Case {
        std::uint32_t samples;
        std::uint8_t coding;
        const char* head;  // entry bytes 3 to 6 and the record's first four bytes
    };
    const Case cases[] = {
        {0, 0, "00000000"},
        {1, 2, "ffffff02"},
        {0x1000000, 0x83, "00000083"},  // 2^24: nothing of it fits
        {0x1000005, 0xff, "fbffffff"},  // only the low 24 bits survive
        {0xffffffff, 3, "01000003"},
    };
    for (const Case& c : cases) {
        const QString path = Sound(
            "s.tlm", {.dataLength = 2, .sampleCount = c.samples, .coding = c.coding, .data = {0xaa, 0xbb}});
        const QByteArray bytes = Build(TableOf({path}), DeviceModel::Model5M);
        // The same four bytes appear twice, in the directory entry after the start sector and at
        // the head of the record; both copies have to agree.
        EXPECT_EQ(Record(bytes, 1), HexPadded((QByteArray("400000") + c.head).constData(), 16)) << c.head;
        EXPECT_EQ(Sectors(bytes, 64).left(6), QByteArray::fromHex(c.head) + QByteArray::fromHex("aabb"))
            << c.head;
    }
}

// Voice n has its Model6 labels in sectors 256 + 2(n - 1), plain first and framed second, and its
// Model56 label in three sectors from 256 + 3(n - 1). Function labels follow the last voice, so
// with two voices they begin at 260.
TEST_F(ImageBuild, LabelsOfEveryVoiceAndFunctionInTheirSlots) {
    const QString a = Counting("Утка.tlm", 3), b = Counting("#Кряква.tlm", 3);
    const VoiceTable table = TableOf({a, b});

    const QByteArray six = Build(table, DeviceModel::Model6);
    EXPECT_EQ(Sectors(six, 256), Label6(1, "Утка.tlm", false));
    EXPECT_EQ(Sectors(six, 257), Label6(1, "Утка.tlm", true));
    EXPECT_EQ(Sectors(six, 258), Label6(2, "#Кряква.tlm", false));
    EXPECT_EQ(Sectors(six, 259), Label6(2, "#Кряква.tlm", true));
    const char* functions[] = {"LIGHTLABEL", "CLOCKLABEL", "ALARMLABEL", "STOPWATCHLABEL", "TIMERLABEL"};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(Sectors(six, 260 + 2 * j, 2), Picture6(functions[j]).repeated(2)) << j;
    EXPECT_EQ(six.mid(16, 3), QByteArray::fromHex("0e0100"));  // 2 (N + 5) = 14 label sectors: D = 270

    const QByteArray fiftySix = Build(table, DeviceModel::Model56);
    EXPECT_EQ(Sectors(fiftySix, 256, 3), Label56(1, "Утка.tlm"));
    EXPECT_EQ(Sectors(fiftySix, 259, 3), Label56(2, "#Кряква.tlm"));
    EXPECT_EQ(fiftySix.mid(16, 3), QByteArray::fromHex("060100"));  // 3N = 6 label sectors: D = 262
    EXPECT_EQ(fiftySix.size(), (262 + 2) * 512);
}

TEST_F(ImageBuild, SavingOverAnExistingFileLeavesNothingOfIt) {
    // The old content is longer than the new image of 32768 bytes, so any tail kept from it would
    // make the comparison fail.
    WriteFile(image, Filled(200000, '\xab'));
    const QByteArray bytes = Build(VoiceTable{}, DeviceModel::Model5M);
    EXPECT_EQ(bytes, EmptyDirectory("544f4c4d 0000 0000 000100 ffffffffff"));
}

// Fixes the order of the hooks against the status caption: it is already shown when the first row
// is reported and gone by the time walkEnded runs. The caption is removed by setting an empty
// text, which is why two statuses are recorded.
TEST_F(ImageBuild, WalksRowsInOrderUnderTheStatusCaption) {
    const QString a = Counting("a.tlm", 3);
    const VoiceTable table = TableOf({a, a, a});
    std::vector<std::string> events;
    BuildHooks hooks;
    hooks.walkStarted = [&] { events.push_back("start"); };
    hooks.voiceReached = [&](int row, int count) {
        events.push_back(std::to_string(row) + "/" + std::to_string(count) +
                         (op.statusShown ? " shown" : ""));
        return true;
    };
    hooks.walkEnded = [&] { events.push_back(op.statusShown ? "end shown" : "end"); };
    Build(table, DeviceModel::Model56, hooks);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "1/3 shown", "2/3 shown", "3/3 shown", "end"}));
    EXPECT_EQ(op.statuses, (std::vector<std::string>{"Обработка файлов...", ""}));
}

TEST_F(ImageBuild, CancelLeavesTheEarlierFileAndNoMessage) {
    const QString a = Counting("a.tlm", 3);
    const VoiceTable table = TableOf({a, a, a});
    // Cancels once at the first row and once at the last, after two voices have been gone through;
    // neither may touch the file already there. voiceReached cancels by returning false, here as
    // soon as row equals cancelAt.
    for (int cancelAt : {1, 3}) {
        WriteFile(image, "old image");
        int walksEnded = 0;
        BuildHooks hooks;
        hooks.voiceReached = [&](int row, int) { return row < cancelAt; };
        hooks.walkEnded = [&] { ++walksEnded; };
        EXPECT_FALSE(BuildImage(table, DeviceModel::Model6, image, op, hooks));
        EXPECT_EQ(ReadFileBytes(image), QByteArray("old image")) << cancelAt;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.tlm", "card.bix"}))
            << "no temporary file is left behind";
        // walkEnded runs on a cancelled walk as well, so a caller can rely on it to undo what it
        // did in walkStarted.
        EXPECT_EQ(walksEnded, 1);
        EXPECT_TRUE(op.messages.empty());
        EXPECT_FALSE(op.statusShown);
    }
}

// The output is tried before the walk begins, so a folder that does not exist gives one message
// and neither the walkStarted hook nor a status caption.
TEST_F(ImageBuild, FileThatCannotBeCreatedIsReportedBeforeAnything) {
    bool walked = false;
    BuildHooks hooks;
    hooks.walkStarted = [&] { walked = true; };
    EXPECT_FALSE(
        BuildImage(VoiceTable{}, DeviceModel::Model5M, dir.filePath("no/such/folder.bix"), op, hooks));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "Ошибка создания файла образа");
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::Ok);
    EXPECT_FALSE(walked);
    EXPECT_TRUE(op.statuses.empty());
}

TEST_F(ImageBuild, VoiceFileGoneSinceItWasAddedEndsTheBuild) {
    const QString a = Counting("a.tlm", 3), gone = Counting("gone.tlm", 3);
    const VoiceTable table = TableOf({a, gone, a});
    // The table has to be made while the file exists; only afterwards is it removed, so the build
    // is the first to notice.
    ASSERT_TRUE(QFile::remove(gone));
    std::vector<int> reached;
    int walksEnded = 0;
    BuildHooks hooks;
    hooks.voiceReached = [&](int row, int) {
        reached.push_back(row);
        return true;
    };
    hooks.walkEnded = [&] { ++walksEnded; };
    EXPECT_FALSE(BuildImage(table, DeviceModel::Model56, image, op, hooks));
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Файл " + gone.toStdString() + " не найден"});
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_FALSE(QFile::exists(image));
    // Row 2 is announced before its file is found missing, and row 3 is not reached, because a
    // missing voice ends the build instead of being skipped.
    EXPECT_EQ(reached, (std::vector<int>{1, 2}));
    EXPECT_EQ(walksEnded, 1);
    EXPECT_FALSE(op.statusShown);
}

TEST_F(ImageBuild, VoiceFileThatCannotBeOpenedIsNamed) {
    // A folder now stands where the sound file was: it exists, but cannot be read as a file (also by root).
    const QString replaced = Counting("replaced.tlm", 3);
    const VoiceTable table = TableOf({replaced});
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(QDir().mkdir(replaced));
    WriteFile(image, "earlier image");
    EXPECT_FALSE(BuildImage(table, DeviceModel::Model5M, image, op));
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Не удалось открыть файл " + replaced.toStdString()});
    EXPECT_EQ(ReadFileBytes(image), QByteArray("earlier image")) << "a failed build keeps the earlier file";
}

// Tries seven outputs that must be turned down with a text naming the reason. The table holds the
// voice that three of them lead to, and the voice's bytes are compared at the end because merely
// opening it for writing could already have emptied it.
TEST_F(ImageBuild, AnOutputThatIsNoFileOrIsAVoiceIsRefusedBeforeAnythingIsWritten) {
    const QString voice = Counting("voice.tlm", 700);
    const QByteArray voiceBytes = ReadFileBytes(voice);
    const QString pipe = dir.filePath("pipe.bix"), socket = dir.filePath("socket.bix");
    const QString device = dir.filePath("device.bix"), folder = dir.filePath("folder.bix");
    const QString hardLink = dir.filePath("hard.bix"), softLink = dir.filePath("soft.bix");
    ASSERT_TRUE(MakePipe(pipe));
    ASSERT_TRUE(MakeSocket(socket));
    // A link stands in for a device, since creating a device node needs special rights. The
    // refusal therefore also shows that the link is followed before the kind of file is judged.
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A hard link has a path of its own and is no symbolic link, so comparing or resolving names
    // would not reveal it as the voice; the files themselves must be compared.
    ASSERT_EQ(::link(QFile::encodeName(voice).constData(), QFile::encodeName(hardLink).constData()), 0);
    ASSERT_TRUE(QFile::link(voice, softLink));
    const VoiceTable table = TableOf({voice});
    const std::pair<QString, QString> cases[] = {
        {pipe, pipe + " — канал, а не файл"},
        {socket, socket + " — сокет, а не файл"},
        {device, device + " — устройство, а не файл"},
        {folder, folder + " — папка, а не файл"},
        {voice, voice + " — это файл голоса " + voice},
        {hardLink, hardLink + " — это файл голоса " + voice},
        {softLink, softLink + " — это файл голоса " + voice},
    };
    for (const auto& [output, refusal] : cases) {
        ScriptedOperator person;
        EXPECT_FALSE(BuildImage(table, DeviceModel::Model6, output, person));
        EXPECT_EQ(person.Texts(),
                  std::vector<std::string>{"Ошибка создания файла образа: " + refusal.toStdString()});
        EXPECT_TRUE(person.statuses.empty()) << "refused before the build began";
    }
    EXPECT_EQ(ReadFileBytes(voice), voiceBytes);
    EXPECT_EQ(QFileInfo(pipe).isFile(), false);
    EXPECT_EQ(QFileInfo(device).symLinkTarget(), QStringLiteral("/dev/zero"));
    EXPECT_EQ(QFileInfo(softLink).symLinkTarget(), voice);
}

TEST_F(ImageBuild, ALinkAsOutputKeepsTheLinkAndItsTargetGetsTheWholeImageOrNothing) {
    const QString a = Counting("a.tlm", 3);
    const VoiceTable table = TableOf({a, a});
    // An ordinary build gives the reference bytes, so the build through the links can be compared
    // whole.
    const QByteArray expected = Build(table, DeviceModel::Model5M);
    ASSERT_EQ(expected.size(), (64 + 2) * 512);
    // out.bix -> middle.bix -> saved/target.bix, the last holding an earlier image.
    ASSERT_TRUE(QDir(dir.path()).mkdir("saved"));
    // The target lies in a folder of its own, where a leftover working file beside it would appear
    // in the listing.
    const QString target = WriteFile(dir.filePath("saved/target.bix"), "earlier image");
    const QString middle = dir.filePath("middle.bix"), out = dir.filePath("out.bix");
    ASSERT_TRUE(QFile::link(target, middle));
    ASSERT_TRUE(QFile::link(middle, out));

    BuildHooks cancelAtTwo;
    // Stops at row 2, after one voice has been taken, so an image written straight into the target
    // would already have damaged the earlier one.
    cancelAtTwo.voiceReached = [](int row, int) { return row < 2; };
    EXPECT_FALSE(BuildImage(table, DeviceModel::Model5M, out, op, cancelAtTwo));
    EXPECT_EQ(ReadFileBytes(target), QByteArray("earlier image"));
    EXPECT_EQ(QDir(dir.filePath("saved")).entryList(QDir::Files), QStringList{"target.bix"});

    EXPECT_TRUE(BuildImage(table, DeviceModel::Model5M, out, op));
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(ReadFileBytes(target), expected);
    EXPECT_EQ(QFileInfo(out).symLinkTarget(), middle) << "the links stay links";
    EXPECT_EQ(QFileInfo(middle).symLinkTarget(), target);
    EXPECT_EQ(QDir(dir.filePath("saved")).entryList(QDir::Files), QStringList{"target.bix"});
}

// The voice is a proper sound file when the table is made and something else when the build comes
// to it. Opening a pipe for reading normally waits for a writer, so it matters here that
// BuildImage returns at all.
TEST_F(ImageBuild, AVoiceReplacedByAPipeOrALoopIsNamedAndTheBuildEnds) {
    struct Case {
        const char* name;
        bool (*make)(const QString&);
        const char* text;  // before or after the path
        bool before;
    };
    const Case cases[] = {
        {"pipe.tlm", MakePipe, " - неверный формат", false},
        {"socket.tlm", MakeSocket, " - неверный формат", false},
        {"loop.tlm", MakeUnopenableFile, "Не удалось открыть файл ", true},
    };
    for (const Case& c : cases) {
        const QString path = Counting(c.name, 3);
        const VoiceTable table = TableOf({path});
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(c.make(path)) << c.name;
        ScriptedOperator person;
        EXPECT_FALSE(BuildImage(table, DeviceModel::Model5M, image, person));
        // The path stands after the text in one message and between two parts in the other, so the
        // flag picks how the expected sentence is put together.
        const std::string text =
            c.before ? c.text + path.toStdString() : "Файл " + path.toStdString() + c.text;
        EXPECT_EQ(person.Texts(), std::vector<std::string>{text});
        EXPECT_FALSE(QFile::exists(image));
    }
}

TEST_F(ImageBuild, WriteErrorOnTheImageIsReportedAndTheFileDeleted) {
    const QString big = Counting("big.tlm", 300000);
    const VoiceTable table = TableOf({big, big});
    struct Case {
        DeviceModel model;
        rlim_t limit;
    };
    // Full while the first area is filled, and full in the middle of the voice data.
    const Case cases[] = {{DeviceModel::Model6, 4096}, {DeviceModel::Model5M, 400000}};
    for (const Case& c : cases) {
        ScriptedOperator person;
        int walksEnded = 0;
        BuildHooks hooks;
        hooks.walkEnded = [&] { ++walksEnded; };
        bool built = true;
        {
            // The limit object lives only in this inner block, so it is gone before the checks
            // that follow.
            FileSizeLimit full(c.limit);
            built = BuildImage(table, c.model, image, person, hooks);
        }
        EXPECT_FALSE(built) << c.limit;
        EXPECT_EQ(person.Texts(), std::vector<std::string>{"Ошибка записи файла образа"}) << c.limit;
        EXPECT_EQ(person.messages[0].caption, "Ошибка");
        EXPECT_FALSE(QFile::exists(image)) << c.limit;
        EXPECT_FALSE(person.statusShown);
        // walkEnded is paired with a walk that began: none when the first area fails, one when the
        // voice data does.
        EXPECT_EQ(walksEnded, c.limit == 4096 ? 0 : 1);
    }
}

}  // namespace

namespace {

// The commands never pass more than 250 voices; past what the directory holds the builder refuses
// rather than writing beyond it.
TEST_F(ImageBuild, DirectoryNeverOverflows) {
    const QString tiny = Counting("tiny.tlm", 0);
    // The record half of the directory has 16384 / 16 = 1024 records, one of them the header,
    // which leaves 1023 voices. Sounds without data keep each record to one sector.
    VoiceTable table = TableOf(QStringList(1023, tiny));
    EXPECT_TRUE(BuildImage(table, DeviceModel::Model5M, image, op));
    // The last entry ends exactly at byte 16384. Its voice lies in sector 64 + 1022 = 1086 =
    // 0x43e, written as 3e0400.
    EXPECT_EQ(ReadFileBytes(image).mid(16 * 1023, 16),
              QByteArray::fromHex("3e0400 f9ffff 01 000000000000000000"));
    // The full image is removed so that the final check can tell that the refused build created no
    // file.
    ASSERT_TRUE(QFile::remove(image));

    table.AppendRow(table.Row(1));
    RefreshVoiceTable(table);
    EXPECT_FALSE(BuildImage(table, DeviceModel::Model5M, image, op));
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Превышено допустимое количество голосов"});
    EXPECT_FALSE(QFile::exists(image));
}

}  // namespace
