// The two record layouts and the record extent, at the corners and band edges of each layout.

#include <gtest/gtest.h>

#include <vector>

#include "display/packing.h"

namespace {

struct PositionCase {
    bool band;  // BandPacking, else StripPacking
    int width, height, x, y;
    std::size_t byte;
    std::uint8_t mask;
};

TEST(Packing, CornersAndBandEdgesGiveTheirByteAndMask) {
    // Both layouts start at byte 2 and run from the bottom row up. A strip is 8 pixels wide with
    // one byte per row: in 64 x 32, pixel (8, 0) is at 2 + 1 * 32 + 31 = 65. A band is 8 rows high
    // with one byte per column: in 35 x 15, pixel (0, 0) is 14 rows above the bottom, so band 1,
    // byte 2 + 35 = 37, mask 0x80 >> 6 = 0x02.
    const PositionCase cases[] = {
        {false, 64, 32, 0, 0, 33, 0x80},    {false, 64, 32, 0, 31, 2, 0x80},
        {false, 64, 32, 7, 0, 33, 0x01},    {false, 64, 32, 8, 0, 65, 0x80},
        {false, 64, 32, 63, 31, 226, 0x01}, {true, 128, 64, 0, 0, 898, 0x01},
        {true, 128, 64, 0, 63, 2, 0x80},    {true, 128, 64, 0, 56, 2, 0x01},
        {true, 128, 64, 0, 55, 130, 0x80},  {true, 128, 64, 127, 63, 129, 0x80},
        {true, 35, 15, 0, 0, 37, 0x02},     {true, 35, 15, 0, 7, 2, 0x01},
        {true, 35, 15, 34, 14, 36, 0x80},
    };
    for (const auto& c : cases) {
        const BitPosition p = c.band ? BandPacking{c.width, c.height}.Position(c.x, c.y)
                                     : StripPacking{c.width, c.height}.Position(c.x, c.y);
        EXPECT_EQ(p.byte, c.byte) << (c.band ? "band " : "strip ") << c.width << "x" << c.height << " ("
                                  << c.x << ", " << c.y << ")";
        EXPECT_EQ(p.mask, c.mask) << (c.band ? "band " : "strip ") << c.width << "x" << c.height << " ("
                                  << c.x << ", " << c.y << ")";
    }
}

TEST(Packing, DataLengthsAndExtents) {
    // Partial strips and bands count as whole ones: 23 x 15 needs 3 strips of 15 bytes, 35 x 15
    // needs 2 bands of 35. The extra parentheses keep the comma in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ((StripPacking{64, 32}.DataLength()), 256u);
    EXPECT_EQ((StripPacking{23, 15}.DataLength()), 45u);
    EXPECT_EQ((StripPacking{48, 90}.DataLength()), 540u);
    EXPECT_EQ((BandPacking{35, 15}.DataLength()), 70u);
    EXPECT_EQ((BandPacking{90, 40}.DataLength()), 450u);
    EXPECT_EQ((BandPacking{128, 64}.DataLength()), 1024u);
    // The extent is the data plus its 2 head bytes, rounded up to 512: 510 + 2 just fits, while
    // 511 + 2 = 513 needs 1024.
    const std::pair<std::size_t, std::size_t> extents[] = {{0, 512},    {26, 512},   {256, 512},  {510, 512},
                                                           {511, 1024}, {540, 1024}, {1024, 1536}};
    for (auto [n, extent] : extents) EXPECT_EQ(RecordExtent(n), extent) << n;
}

TEST(Packing, EveryPixelOfAPictureHasItsOwnBit) {
    // Two layouts, odd sizes: no two pixels share a bit and every bit lies inside the data.
    for (const auto& [w, h] : {std::pair{23, 15}, std::pair{35, 15}, std::pair{5, 5}, std::pair{64, 128}}) {
        const StripPacking strip{w, h};
        const BandPacking band{w, h};
        // Indexed by record byte, head included, because Position counts from the start of the
        // record.
        std::vector<std::uint8_t> stripBits(RecordHeadSize + strip.DataLength());
        std::vector<std::uint8_t> bandBits(RecordHeadSize + band.DataLength());
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                const BitPosition s = strip.Position(x, y);
                const BitPosition b = band.Position(x, y);
                // The range checks are fatal, since the lines below index the vectors with these
                // values.
                ASSERT_GE(s.byte, RecordHeadSize);
                ASSERT_LT(s.byte, stripBits.size());
                ASSERT_GE(b.byte, RecordHeadSize);
                ASSERT_LT(b.byte, bandBits.size());
                EXPECT_FALSE(stripBits[s.byte] & s.mask) << w << "x" << h << " (" << x << ", " << y << ")";
                EXPECT_FALSE(bandBits[b.byte] & b.mask) << w << "x" << h << " (" << x << ", " << y << ")";
                stripBits[s.byte] |= s.mask;
                bandBits[b.byte] |= b.mask;
            }
    }
}

TEST(Packing, ReadingARecordRefusesOneShorterThanItsSize) {
    // A 16 x 13 strip picture needs 2 strips of 13 bytes after the head, 28 bytes in all, and just
    // 3 are given.
    const std::vector<std::uint8_t> shortRecord = {16, 13, 0xFF};
    EXPECT_THROW(ForEachLitPixel<StripPacking>(shortRecord, [](int, int) {}), std::invalid_argument);
    // A 3 x 2 band record, one band: column 1 holds the bottom row (bit 7) and the top row (bit 6).
    const std::vector<std::uint8_t> band = {3, 2, 0x00, 0xC0, 0x40};
    std::vector<std::pair<int, int>> lit;
    ForEachLitPixel<BandPacking>(band, [&](int x, int y) { lit.emplace_back(x, y); });
    // Comparing vectors fixes the order of the calls too: column by column, from the top down. The
    // 0x40 of column 2 is its top row.
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}}));
}

}  // namespace
