// Labels, glyphs and pictures as the image builder asks for them: sizes, extents, bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include "display/drawing_surface.h"
#include "display/packing.h"
#include "display/rasteriser.h"

namespace {

// Buffers start filled with this value, so a byte the code left alone can be told from one it
// cleared to 0.
constexpr std::uint8_t Sentinel = 0xA5;

std::vector<std::uint8_t> Buffer(std::size_t size) {
    return std::vector<std::uint8_t>(size, Sentinel);
}

bool AllEqual(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, std::uint8_t value) {
    return std::all_of(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to),
                       [&](std::uint8_t v) { return v == value; });
}

// The pixels of a committed picture, read from its PBM text here rather than through Qt: true is lit.
struct Pbm {
    int width = 0, height = 0;
    std::vector<bool> lit;
    // Pixels lie row by row from the top. There is no range check, so x and y must lie within a
    // picture whose pixel count was checked.
    bool At(int x, int y) const { return lit[std::size_t(y * width + x)]; }
};

Pbm ReadPbm(const QString& name) {
    QFile file(QStringLiteral(ZALIV_SOURCE_DIR "/resources/pictures/") + name + QStringLiteral(".pbm"));
    Pbm pbm;
    // A file that cannot be opened, or is no P1 text, gives a picture of 0 x 0, and the size check
    // of the calling test fails on it.
    if (!file.open(QIODevice::ReadOnly)) return pbm;
    QStringList tokens;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(u'\n'))
        tokens += line.section(u'#', 0, 0).split(u' ', Qt::SkipEmptyParts);
    if (tokens.size() < 3 || tokens[0] != QLatin1String("P1")) return pbm;
    pbm.width = tokens[1].toInt();
    pbm.height = tokens[2].toInt();
    // PBM writes 1 for black, so 0 is a lit pixel. Pixels must be parted by blanks or line ends:
    // 010 without them would count as one dark pixel, which the check of the pixel count would
    // catch.
    for (qsizetype i = 3; i < tokens.size(); ++i) pbm.lit.push_back(tokens[i] == QLatin1String("0"));
    return pbm;
}

TEST(MakeDisplayName, CutsBeforeTheExtensionOrTheBracketAndTrims) {
    // Without a dot there is no extension to cut before and the name comes out empty, as for
    // Вальдшнеп. With several dots the last one counts, and a bracket before it cuts earlier:
    // a[b.c].tlm gives a.
    const std::pair<const char*, const char*> cases[] = {
        {"Утка.tlm", "Утка"},
        {"Гусь [2].tlm", "Гусь"},
        {"манок.2.tlm", "манок.2"},
        {" Кряква .tlm", "Кряква"},
        {"[x].tlm", ""},
        {"Вальдшнеп", ""},
        {"a[b.c].tlm", "a"},
        {"\t#Кряква.tlm", "#Кряква"},
    };
    for (auto [file, name] : cases)
        EXPECT_EQ(MakeDisplayName(QString::fromUtf8(file)), QString::fromUtf8(name)) << file;
}

TEST(LabelLines, SplitAtTheFirstHash) {
    struct Case {
        int number;
        const char* name;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {3, "#Вальдшнеп", "3.", "Вальдшнеп"},
        {12, "Утка", "12.Утка", ""},
        {1, "Гусь#белый#зов", "1.Гусь", "белый#зов"},
        {250, "", "250.", ""},
    };
    for (const auto& c : cases) {
        const LabelLines lines = MakeLabelLines(c.number, QString::fromUtf8(c.name));
        EXPECT_EQ(lines.first, QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(lines.second, QString::fromUtf8(c.second)) << c.name;
    }
}

TEST(RenderLabel, RecordsBeginWithTheirSizeAndKeepToTheirExtent) {
    auto label6 = Buffer(1024);
    RenderLabel6(label6, 12, QStringLiteral("Вальдшнеп"), false);
    EXPECT_EQ(label6[0], 64);
    EXPECT_EQ(label6[1], 32);
    // 64 x 32 takes 8 strips of 32 bytes, 256, and the two size bytes make 258. The rest of the
    // sector up to 512 is cleared, and the next sector is untouched.
    EXPECT_TRUE(AllEqual(label6, 258, 512, 0));
    EXPECT_TRUE(AllEqual(label6, 512, 1024, Sentinel));

    auto label56 = Buffer(2048);
    RenderLabel56(label56, 12, QStringLiteral("Вальдшнеп"), true);
    EXPECT_EQ(label56[0], 128);
    EXPECT_EQ(label56[1], 64);
    // 8 bands of 128 bytes and the two size bytes make 1026, so the record spreads over three
    // sectors, 1536 bytes.
    EXPECT_TRUE(AllEqual(label56, 1026, 1536, 0));
    EXPECT_TRUE(AllEqual(label56, 1536, 2048, Sentinel));
}

TEST(RenderLabel, DrawsTheNumberOnLineOneAndTheNameOnLineTwo) {
    std::vector<std::uint8_t> record(512);
    RenderLabel6(record, 3, QStringLiteral("#Вальдшнеп"), false);
    const StripPacking packing{64, 32};
    int line1Right = -1, line2Right = -1;
    for (int x = 0; x < 64; ++x)
        for (int y = 1; y < 31; ++y)  // inside the dotted rules
            if (IsSet(record, packing, x, y))
                (y < 16 ? line1Right : line2Right) = std::max(y < 16 ? line1Right : line2Right, x);
    EXPECT_GT(line1Right, 2);
    EXPECT_LT(line1Right, 16) << "line 1 holds only «3.»";
    EXPECT_GT(line2Right, 40) << "line 2 holds «Вальдшнеп»";
    // The background's dotted rule stays lit where no text darkens it.
    EXPECT_TRUE(IsSet(record, packing, 40, 0));
    EXPECT_FALSE(IsSet(record, packing, 41, 0));
}

TEST(RenderLabel, TextPastTheRightEdgeIsCutOff) {
    std::vector<std::uint8_t> longName(1536), shortName(1536);
    RenderLabel56(longName, 1, QStringLiteral("Очень длинное имя голоса"), false);
    RenderLabel56(shortName, 1, QStringLiteral("Утка"), false);
    const BandPacking packing{128, 64};
    bool litAtRightEdge = false;
    for (int y = 0; y < 64; ++y)
        litAtRightEdge |= IsSet(longName, packing, 127, y) || IsSet(longName, packing, 126, y);
    EXPECT_TRUE(litAtRightEdge);
    EXPECT_NE(longName, shortName);
}

// The one-step formula of the turned glyph: surface pixel (x, y) of a turned TOLM-6 glyph.
BitPosition TurnedBit(int pictureWidth, int pictureHeight, int x, int y) {
    // A quarter turn clockwise takes surface pixel (x, y) to picture column pictureWidth - 1 - y
    // and row x. A strip covers 8 columns and holds one byte per row, counted from the bottom,
    // with the leftmost column in the top bit. For (27, 0) at 49 x 28 that is column 48, row 27:
    // byte 2 + 6 * 28 + 0 = 170, mask 0x80.
    return {std::size_t(2 + (pictureWidth - 1 - y) / 8 * pictureHeight + (pictureHeight - 1 - x)),
            std::uint8_t(0x80 >> ((pictureWidth - 1 - y) % 8))};
}

TEST(RenderGlyph6, TurnedGlyphIsTheUprightSurfaceAQuarterTurnClockwise) {
    // The corners of a 49 x 28 turned glyph (its surface 28 wide, 49 tall).
    const struct {
        int x, y;
        std::size_t byte;
    } corners[] = {{0, 0, 197}, {27, 0, 170}, {0, 48, 29}, {27, 48, 2}};
    for (const auto& c : corners) {
        EXPECT_EQ(TurnedBit(49, 28, c.x, c.y).byte, c.byte);
        EXPECT_EQ(TurnedBit(49, 28, c.x, c.y).mask, 0x80);
    }

    // The same digit drawn upright on a 28 x 49 surface gives the surface's pixels.
    auto upright = Buffer(512), turned = Buffer(512);
    // The upright call is given 28 x 49 and the turned call 49 x 28: with the flag set,
    // RenderGlyph6 takes the size of the turned picture.
    RenderGlyph6(upright, QChar(u'5'), 28, 49, false, 40);
    RenderGlyph6(turned, QChar(u'5'), 49, 28, true, 40);
    EXPECT_EQ(turned[0], 49);
    EXPECT_EQ(turned[1], 28);
    // 49 columns need 7 strips, the last with one column in use, so the data ends at 2 + 196 =
    // 198.
    EXPECT_TRUE(AllEqual(turned, 2 + 7 * 28, 512, 0));
    std::vector<std::uint8_t> expected(512, 0);
    expected[0] = 49;
    expected[1] = 28;
    int lit = 0;
    for (int x = 0; x < 28; ++x)
        for (int y = 0; y < 49; ++y)
            if (IsSet(upright, StripPacking{28, 49}, x, y)) {
                const BitPosition p = TurnedBit(49, 28, x, y);
                expected[p.byte] |= p.mask;
                ++lit;
            }
    // Guards against a pass on two blank glyphs, which would match as well.
    EXPECT_GT(lit, 100);
    EXPECT_EQ(turned, expected);
}

TEST(RenderGlyph6, SmallGlyphClearsItsWholeSector) {
    auto record = Buffer(1024);
    RenderGlyph6(record, QChar(u'.'), 5, 5, false, 20);
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(record[1], 5);
    // 5 columns fit in one strip of 5 bytes, at 2 to 6.
    EXPECT_TRUE(AllEqual(record, 7, 512, 0));
    EXPECT_TRUE(AllEqual(record, 512, 1024, Sentinel));
    // The full stop of 20 points sits low in its cell: a 5 x 5 corner holds none of it.
    EXPECT_TRUE(AllEqual(record, 2, 7, 0));
}

TEST(RenderGlyph6, DigitIsAnchoredAtTheTopLeftOfItsCell) {
    std::vector<std::uint8_t> record(512);
    RenderGlyph6(record, QChar(u'1'), 15, 28, false, 20);
    const StripPacking packing{15, 28};
    // Impossible extremes to begin with: a glyph without lit pixels keeps them and fails the
    // checks below.
    int top = 28, bottom = -1;
    for (int x = 0; x < 15; ++x)
        for (int y = 0; y < 28; ++y)
            if (IsSet(record, packing, x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    // 20 points at 96 dpi: a cell of about 30 pixels whose digits stand on a baseline about 25 down.
    EXPECT_GE(top, 3);
    EXPECT_LE(top, 8);
    EXPECT_GE(bottom, 20);
    EXPECT_LE(bottom, 26);
}

TEST(RenderGlyph56, PacksTheSurfaceAsDrawnSwappedOrNot) {
    auto plain = Buffer(1024), swapped = Buffer(1024);
    RenderGlyph56(plain, QChar(u'8'), 18, 32, false, 25);
    RenderGlyph56(swapped, QChar(u'8'), 18, 32, true, 25);
    EXPECT_EQ(plain[0], 18);
    EXPECT_EQ(plain[1], 32);
    EXPECT_TRUE(AllEqual(plain, 2 + 18 * 4, 512, 0));
    EXPECT_TRUE(AllEqual(plain, 512, 1024, Sentinel));
    // Here the size is given unswapped and the flag exchanges it in the record, unlike
    // RenderGlyph6. The 18 rows then need 3 bands of 32 bytes, against 4 bands of 18 for the plain
    // glyph.
    EXPECT_EQ(swapped[0], 32);
    EXPECT_EQ(swapped[1], 18);
    EXPECT_TRUE(AllEqual(swapped, 2 + 32 * 3, 512, 0));
}

TEST(Packers, SurplusBitsOfAPartialStripOrBandStayClear) {
    DrawingSurface surface(23, 15);
    surface.FillRect(QRect(0, 0, 23, 15), Lime);
    auto strips = Buffer(512);
    PackStrips(surface, strips);
    EXPECT_EQ(strips[0], 23);
    EXPECT_EQ(strips[1], 15);
    // 23 columns make two full strips of 15 bytes and a third with 7 columns: its bytes are 0xFE,
    // the lowest bit standing for a column past the edge.
    EXPECT_TRUE(AllEqual(strips, 2, 2 + 30, 0xFF));
    EXPECT_TRUE(AllEqual(strips, 2 + 30, 2 + 45, 0xFE)) << "columns 16 to 22 only";
    EXPECT_TRUE(AllEqual(strips, 2 + 45, 512, 0));

    DrawingSurface wide(35, 15);
    wide.FillRect(QRect(0, 0, 35, 15), Lime);
    auto bands = Buffer(512);
    PackBands(wide, bands);
    EXPECT_EQ(bands[0], 35);
    EXPECT_EQ(bands[1], 15);
    // Bands start at the bottom: the first holds 8 rows, the second the remaining 7, again 0xFE.
    EXPECT_TRUE(AllEqual(bands, 2, 2 + 35, 0xFF));
    EXPECT_TRUE(AllEqual(bands, 2 + 35, 2 + 70, 0xFE)) << "rows 8 to 14 counted from the bottom only";
    EXPECT_TRUE(AllEqual(bands, 2 + 70, 512, 0));
}

struct PictureCase {
    const char* name;
    int width, height;
    bool band;
};

const PictureCase Pictures[] = {
    {"LABEL0", 64, 32, false},       {"LABEL1", 64, 32, false},         {"LABEL0_56", 128, 64, true},
    {"LABEL1_56", 128, 64, true},    {"LIGHTLABEL", 64, 32, false},     {"CLOCKLABEL", 64, 32, false},
    {"ALARMLABEL", 64, 32, false},   {"STOPWATCHLABEL", 64, 32, false}, {"TIMERLABEL", 64, 32, false},
    {"RING", 16, 13, false},         {"NORING", 16, 13, false},         {"TIMER", 22, 13, false},
    {"STOPWATCH", 23, 15, false},    {"INFINITY", 35, 15, false},       {"PAUSE", 35, 8, false},
    {"TIMERENDWORK", 37, 43, false}, {"BADPOWER", 48, 90, false},       {"LOGO", 64, 128, false},
    {"INFINITY56", 35, 15, true},    {"PAUSE56", 56, 16, true},         {"BADPOWER56", 90, 40, true},
    {"LOGO56", 128, 64, true},
};

TEST(RenderPicture, EveryPictureHasItsSizeAndEveryLitPixelItsBit) {
    for (const auto& c : Pictures) {
        SCOPED_TRACE(c.name);
        const Pbm pbm = ReadPbm(QString::fromLatin1(c.name));
        ASSERT_EQ(pbm.width, c.width);
        ASSERT_EQ(pbm.height, c.height);
        // Must hold before Pbm::At is used below, which indexes lit unchecked.
        ASSERT_EQ(pbm.lit.size(), std::size_t(c.width * c.height));

        const std::size_t n = c.band ? BandPacking{c.width, c.height}.DataLength()
                                     : StripPacking{c.width, c.height}.DataLength();
        // The extra sector behind the record keeps its sentinels unless the renderer writes past
        // its extent.
        auto record = Buffer(RecordExtent(n) + 512);
        if (c.band)
            RenderPicture56(record, QString::fromLatin1(c.name));
        else
            RenderPicture6(record, QString::fromLatin1(c.name));
        EXPECT_EQ(record[0], c.width);
        EXPECT_EQ(record[1], c.height);

        std::vector<std::uint8_t> expected(RecordExtent(n), 0);
        expected[0] = std::uint8_t(c.width);
        expected[1] = std::uint8_t(c.height);
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < c.height; ++y) {
                if (!pbm.At(x, y)) continue;
                // The layouts written out once more here, from their description.
                const int r = c.height - 1 - y;
                // In strips a 16 x 13 picture puts pixel (9, 2) at r = 10, byte 2 + 1 * 13 + 10 =
                // 25, mask 0x40. In bands a 35 x 15 picture puts (3, 0) at r = 14, byte 2 + 1 * 35
                // + 3 = 40, mask 0x02.
                const std::size_t byte =
                    c.band ? std::size_t(2 + r / 8 * c.width + x) : std::size_t(2 + x / 8 * c.height + r);
                expected[byte] |= std::uint8_t(0x80 >> (c.band ? r % 8 : x % 8));
            }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.begin()));
        EXPECT_TRUE(AllEqual(record, expected.size(), record.size(), Sentinel));
    }
}

TEST(RenderPicture, BadPowerIsA542ByteRecordInA1024ByteExtent) {
    auto record = Buffer(1536);
    RenderPicture6(record, QStringLiteral("BADPOWER"));
    EXPECT_EQ(record[0], 48);
    EXPECT_EQ(record[1], 90);
    // 48 x 90 is 6 strips of 90 bytes, 540, and with the size bytes 542: too long for one sector,
    // so two are taken and the rest cleared.
    EXPECT_FALSE(AllEqual(record, 2, 542, 0));
    EXPECT_TRUE(AllEqual(record, 542, 1024, 0));
    EXPECT_TRUE(AllEqual(record, 1024, 1536, Sentinel));
}

TEST(Rasteriser, RefusesAShortBufferAndAMissingPicture) {
    std::vector<std::uint8_t> sector(512, Sentinel);
    // One sector is too short for the 1024 bytes of BADPOWER and for the 1536 of a RenderLabel56
    // record.
    EXPECT_THROW(RenderPicture6(sector, QStringLiteral("BADPOWER")), std::invalid_argument);
    EXPECT_THROW(RenderLabel56(sector, 1, QStringLiteral("Утка"), false), std::invalid_argument);
    EXPECT_TRUE(AllEqual(sector, 0, 512, Sentinel)) << "nothing written when refused";
    std::vector<std::uint8_t> small(100);
    // The glyph itself takes 2 + 2 * 28 = 58 bytes and would fit in 100, but the buffer must hold
    // the whole extent, padding included.
    EXPECT_THROW(RenderGlyph6(small, QChar(u'0'), 15, 28, false, 20), std::invalid_argument);
    EXPECT_THROW(RenderPicture6(sector, QStringLiteral("NOSUCHPICTURE")), std::runtime_error);
    EXPECT_THROW(RenderPicture56(sector, QStringLiteral("")), std::runtime_error);
}

}  // namespace

namespace {

TEST(DrawingSurface, PicturePixelsFillsTextAndCopies) {
    DrawingSurface ring = DrawingSurface::FromPicture(QStringLiteral("RING"));
    EXPECT_EQ(ring.Width(), 16);
    EXPECT_EQ(ring.Height(), 13);
    EXPECT_TRUE(ring.IsLit(7, 0));
    EXPECT_FALSE(ring.IsLit(0, 0));
    ring.SetPixel(0, 0, 0xFF010000);  // any colour but black is lit
    EXPECT_TRUE(ring.IsLit(0, 0));
    ring.FillRect(QRect(0, 0, 16, 13), Black);
    EXPECT_FALSE(ring.IsLit(7, 0));

    DrawingSurface text(40, 20);
    text.SetFont(8);
    // 8 points at 96 dpi are about 11 pixels; the cell adds the face's ascent and descent.
    EXPECT_GE(text.TextHeight(QStringLiteral("Утка")), 11);
    EXPECT_LE(text.TextHeight(QStringLiteral("Утка")), 14);
    text.DrawText(-100, 0, QStringLiteral("Утка"), Lime);  // wholly off the left edge: nothing drawn
    QImage box(60, 30, QImage::Format_RGB32);
    box.fill(0xFF336699);
    // The 40 x 20 surface lands on columns 10 to 49 and rows 5 to 24. Its black pixels are copied
    // as well, not treated as transparent, and the pixels just left and right keep the box's
    // colour.
    text.CopyTo(box, 10, 5);
    EXPECT_EQ(box.pixel(9, 5), 0xFF336699u);
    EXPECT_EQ(box.pixel(10, 5), 0xFF000000u);
    EXPECT_EQ(box.pixel(49, 24), 0xFF000000u);
    EXPECT_EQ(box.pixel(50, 24), 0xFF336699u);
}

}  // namespace
