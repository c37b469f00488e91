#include <gtest/gtest.h>

#include "image/layout.h"

namespace {

TEST(ImageLayout, FirstDataSectorOfEachModel) {
    struct Case {
        DeviceModel model;
        std::uint32_t voices, entries, first;
    };
    const Case cases[] = {
        {DeviceModel::Model5M, 0, 0, 64},  {DeviceModel::Model5M, 99, 99, 64},
        {DeviceModel::Model6, 0, 5, 266},  {DeviceModel::Model6, 250, 255, 766},
        {DeviceModel::Model56, 0, 0, 256}, {DeviceModel::Model56, 250, 250, 1006},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryTotal(c.model, c.voices), c.entries) << c.voices;
        EXPECT_EQ(FirstDataSector(c.model, c.voices), c.first) << c.voices;
    }
}

TEST(ImageLayout, VoiceRecordSectorsCountTheHead) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1},    {508, 1},  {509, 2},
                                                             {1020, 2}, {1021, 3}, {0xFFFFFFFFu, 8388609u}};
    for (auto [length, sectors] : cases) EXPECT_EQ(VoiceRecordSectors(length), sectors) << length;
}

TEST(ImageLayout, RecordsAreLittleEndian) {
    std::array<std::uint8_t, 16> r;
    r.fill(0x77);
    WriteDirectoryHeader(r, 0x0102, 0x0107);
    EXPECT_EQ(r, (std::array<std::uint8_t, 16>{'T', 'O', 'L', 'M', 0x02, 0x01, 0x07, 0x01, 0x00, 0x01, 0x00,
                                               0xff, 0xff, 0xff, 0xff, 0xff}));
    r.fill(0x77);
    WriteVoiceEntry(r, 0x123456, 323871, 2);
    EXPECT_EQ(r, (std::array<std::uint8_t, 16>{0x56, 0x34, 0x12, 0xe1, 0x0e, 0xfb, 0x02}));
    r.fill(0x77);
    WriteFunctionEntry(r, 5);
    EXPECT_EQ(r, (std::array<std::uint8_t, 16>{0x1a}));
    std::array<std::uint8_t, 4> head{};
    WriteVoiceDataHead(head, 19962, 0x81);
    EXPECT_EQ(head, (std::array<std::uint8_t, 4>{0x06, 0xb2, 0xff, 0x81}));
}

// The firmware reads each block as a 2-byte head and 4-byte groups, the last group marked by bit 7 of
// its third byte: a slip in a transcribed byte shows up here.
TEST(ImageLayout, ScreenLayoutBlocksEndWithTheirMarkedGroup) {
    const auto& blocks = ScreenLayoutBlocks();
    for (std::uint32_t k = 0; k < ScreenLayoutBlockCount; ++k) {
        const ScreenLayoutBlock& b = blocks[k];
        std::size_t groups = 0;
        while (2 + 4 * groups < b.size() && !(b[2 + 4 * groups + 2] & 0x80)) ++groups;
        const std::size_t end = 2 + 4 * (groups + 1);
        ASSERT_LE(end, b.size()) << k;
        EXPECT_TRUE(std::all_of(b.begin() + std::ptrdiff_t(end), b.end(), [](auto v) { return v == 0; }))
            << k;
        EXPECT_TRUE(b[end - 1] != 0 || b[end - 2] != 0) << k;
    }
    EXPECT_EQ(LayoutBlocksOf(DeviceModel::Model6).count + LayoutBlocksOf(DeviceModel::Model56).count, 20u);
    EXPECT_EQ(LayoutBlocksOf(DeviceModel::Model56).first, 14u);
}

}  // namespace
