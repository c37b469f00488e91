/*
 * Fixes where each part of the card image lies for a model and how its small records are encoded.
 * The sector sums build on each other: voice data starts after one label slot per directory entry,
 * and the entry count depends on the model. The rest packs directory records and data heads into
 * bytes and supplies constant lists of layout blocks and picture slots, built on first use and
 * shared from then on. Model5M has no labels, pictures or layout blocks.
 */
#include "image/layout.h"

#include <algorithm>

#include "common/bytes.h"

std::uint32_t EntryTotal(DeviceModel model, std::uint32_t voiceCount) {
    return model == DeviceModel::Model6 ? voiceCount + FunctionEntryCount : voiceCount;
}

std::uint32_t LabelSlotSectors(DeviceModel model) {
    switch (model) {
        case DeviceModel::Model6:
            return 2;
        case DeviceModel::Model56:
            return 3;
        case DeviceModel::Model5M:
            break;
    }
    return 0;
}

std::uint32_t FirstDataSector(DeviceModel model, std::uint32_t voiceCount) {
    if (model == DeviceModel::Model5M) return DirectorySectors;
    // For Model56 with 10 voices the labels take 3 * 10 sectors, so data starts at LabelAreaSector
    // + 30.
    return LabelAreaSector + LabelSlotSectors(model) * EntryTotal(model, voiceCount);
}

std::uint32_t VoiceRecordSectors(std::uint32_t dataLength) {
    // In 64 bits: the head must not wrap a length near 2^32.
    const std::uint64_t bytes = std::uint64_t(dataLength) + VoiceDataHeadBytes;
    // Rounds up: 508 data bytes fit one sector with the 4-byte head, 509 need two, and an empty
    // sound still takes one.
    return std::uint32_t((bytes + SectorSize - 1) / SectorSize);
}

std::uint32_t NegatedSampleCount(std::uint32_t sampleCount) {
    // Two's complement in 24 bits: 8000 (0x1F40) becomes 0xFFE0C0, and adding the two wraps to 0.
    // The last mask keeps a count of 0 at 0 instead of 0x1000000; bits of the count above the low
    // 24 are dropped.
    return (0x1000000u - (sampleCount & 0xFFFFFFu)) & 0xFFFFFFu;
}

void PutLe24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
}

void WriteDirectoryHeader(std::span<std::uint8_t, DirectoryRecordBytes> record, std::uint32_t voiceTotal,
                          std::uint32_t entryTotal) {
    std::uint8_t* p = record.data();
    std::copy_n("TOLM", 4, p);
    // The two totals are equal except for Model6, whose entry total includes the function entries.
    PutLe16(p + 4, std::uint16_t(voiceTotal));
    PutLe16(p + 6, std::uint16_t(entryTotal));
    PutLe24(p + 8, LabelAreaSector);
    std::fill(p + 11, p + 16, UnclaimedByte);
}

void WriteVoiceEntry(std::span<std::uint8_t, DirectoryRecordBytes> record, std::uint32_t firstSector,
                     std::uint32_t sampleCount, std::uint8_t coding) {
    std::uint8_t* p = record.data();
    PutLe24(p, firstSector);
    // Count and coding are repeated in the data head; CopySound takes both from one parsed header,
    // so they agree.
    PutLe24(p + 3, NegatedSampleCount(sampleCount));
    p[6] = coding;
    std::fill(p + 7, p + 16, 0);
}

void WriteFunctionEntry(std::span<std::uint8_t, DirectoryRecordBytes> record, std::uint32_t i) {
    std::fill(record.begin(), record.end(), 0);
    // i counts from 1, giving 18, 20, 22 and so on; the value has to fit one byte.
    record[0] = std::uint8_t(16 + 2 * i);
}

void WriteVoiceDataHead(std::span<std::uint8_t, VoiceDataHeadBytes> head, std::uint32_t sampleCount,
                        std::uint8_t coding) {
    PutLe24(head.data(), NegatedSampleCount(sampleCount));
    head[3] = coding;
}

const std::array<ScreenLayoutBlock, ScreenLayoutBlockCount>& ScreenLayoutBlocks() {
    // Each block up to its last non-zero byte; the rest of its sector is zero.
    static constexpr const char* blocks[ScreenLayoutBlockCount] = {
        "08 40 08 64 13 02 08 48 0f 02 08 1c 17 01 08 00 0f 01 08 38 af 0a",
        "06 40 08 38 af 0a",
        "08 40 08 64 13 01 08 48 0f 01 08 1c 17 00 08 00 0f 00 18 38 af 0c",
        "08 40 08 64 13 01 08 48 0f 01 08 1c 17 00 08 00 0f 00 18 38 af 0f",
        "08 40 08 64 1f 01 08 48 0f 01 08 1c 1f 00 08 00 0f 00 10 39 af 0d",
        "08 40 08 17 2f 0b 08 57 2f 0b 08 64 0f 01 08 40 0f 02 08 24 0f 03 08 00 0f 04 28 58 af 0e",
        "08 40 08 38 2f 0b 08 64 0f 00 08 48 0f 01 08 1c 0f 02 08 00 0f 03 28 38 af 0e",
        "00 60 10 4c 2f 0d 10 2e af 0c",
        "00 60 10 4c 2f 0d 08 2e 0f 02 18 2e 0f 03 28 2e 8f 04",
        "00 60 10 4c 2f 0d 10 2e 0f 03 20 2e 8f 04",
        "00 60 10 4c 2f 0d 18 2e 8f 04",
        "00 60 00 00 4f 80 20 02 1f 00 30 02 8f",
        "08 60 08 0f cf 83",
        "08 60 10 2b cf 87",
        "00 40 40 30 2f 0d 47 10 af 0c",
        "00 40 40 30 2f 0d 40 10 0f 02 54 10 0f 03 68 10 8f 04",
        "00 40 40 30 2f 0d 4a 10 0f 03 5e 10 8f 04",
        "00 40 40 30 2f 0d 54 10 8f 04",
        "00 60 00 00 4f 80 19 08 1f 00 30 08 8f",
        "08 00 0f 08 cf 83",
    };
    static const std::array<ScreenLayoutBlock, ScreenLayoutBlockCount> expanded = [] {
        auto nibble = [](char c) { return std::uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
        // Value-initialised, which supplies the zeros behind each block's listed bytes.
        std::array<ScreenLayoutBlock, ScreenLayoutBlockCount> all{};
        for (std::uint32_t k = 0; k < ScreenLayoutBlockCount; ++k) {
            std::size_t i = 0;
            // Steps over a pair and its space, or over the last pair alone so that p stops on the
            // terminating zero. Digits above 9 must be lower case, and a text may not list more
            // bytes than a block holds.
            for (const char* p = blocks[k]; p[0] && p[1]; p += p[2] ? 3 : 2)
                all[k][i++] = std::uint8_t(nibble(p[0]) << 4 | nibble(p[1]));
        }
        return all;
    }();
    return expanded;
}

BlockRange LayoutBlocksOf(DeviceModel model) {
    switch (model) {
        case DeviceModel::Model6:
            // Indexes into the table above: 0 to 13 here, 14 to 19 for Model56. Inserting a block
            // there means shifting these ranges too.
            return {0, 14};
        case DeviceModel::Model56:
            return {14, 6};
        case DeviceModel::Model5M:
            break;
    }
    return {};
}

namespace {

constexpr std::uint32_t LargeGlyphSector = 64;
constexpr std::uint32_t SmallGlyphSector = 96;
// The logo takes sectors 128 to 130 and the battery picture 131 to 133, so neither can grow
// without moving what follows.
constexpr std::uint32_t LogoSector = 128;
constexpr std::uint32_t BadPowerSector = 131;
constexpr std::uint32_t PauseCopySector = 134;
constexpr std::uint32_t TimerEndWorkSector = 135;

struct GlyphFace {
    int digitWidth, digitHeight;
    int colonWidth, colonHeight;
    int stopWidth, stopHeight;
    bool turned;
    int pointSize;
};

// The ten digits, the colon and the full stop of one glyph size, one sector each from sector.
void AddGlyphRow(std::vector<PictureSlot>& slots, std::uint32_t sector, const GlyphFace& f) {
    // Digit d lands at sector + d, so the large 7 is in sector 71; the colon and full stop follow,
    // and the next free sector is sector + 12.
    for (char16_t d = 0; d < 10; ++d)
        slots.push_back(
            {sector + d, 1, nullptr, char16_t(u'0' + d), f.digitWidth, f.digitHeight, f.turned, f.pointSize});
    slots.push_back({sector + 10, 1, nullptr, u':', f.colonWidth, f.colonHeight, f.turned, f.pointSize});
    slots.push_back({sector + 11, 1, nullptr, u'.', f.stopWidth, f.stopHeight, f.turned, f.pointSize});
}

PictureSlot Picture(std::uint32_t sector, const char* name, std::uint32_t sectors = 1) {
    // The remaining members take their default values; the non-null name is what makes
    // RenderPictureSlot choose a picture over a glyph.
    return {sector, sectors, name};
}

std::vector<PictureSlot> Model6Pictures() {
    std::vector<PictureSlot> s;
    AddGlyphRow(s, LargeGlyphSector, {49, 28, 49, 16, 49, 16, true, 40});
    std::uint32_t icon = LargeGlyphSector + 12;
    for (const char* name : {"RING", "TIMER", "STOPWATCH", "NORING"}) s.push_back(Picture(icon++, name));
    AddGlyphRow(s, SmallGlyphSector, {15, 28, 15, 28, 5, 5, false, 20});
    s.push_back(Picture(SmallGlyphSector + 12, "INFINITY"));
    s.push_back(Picture(SmallGlyphSector + 13, "PAUSE"));
    s.push_back(Picture(LogoSector, "LOGO", 3));
    // The battery record fills two of its three sectors; the third keeps what the picture buffer
    // still holds of the logo.
    s.push_back(Picture(BadPowerSector, "BADPOWER", 3));
    s.push_back(Picture(PauseCopySector, "PAUSE"));
    s.push_back(Picture(TimerEndWorkSector, "TIMERENDWORK"));
    return s;
}

std::vector<PictureSlot> Model56Pictures() {
    std::vector<PictureSlot> s;
    AddGlyphRow(s, LargeGlyphSector, {18, 32, 8, 32, 8, 32, false, 25});
    s.push_back(Picture(LargeGlyphSector + 12, "INFINITY56"));
    s.push_back(Picture(LargeGlyphSector + 13, "PAUSE56"));
    AddGlyphRow(s, SmallGlyphSector, {10, 20, 8, 20, 8, 8, false, 16});
    s.push_back(Picture(LogoSector, "LOGO56", 3));
    s.push_back(Picture(BadPowerSector, "BADPOWER56", 3));
    s.push_back(Picture(PauseCopySector, "PAUSE56"));
    return s;
}

}  // namespace

const std::vector<PictureSlot>& PictureSlotsOf(DeviceModel model) {
    static const std::vector<PictureSlot> none;
    // Both lists are built at the first call, whatever the model, and the returned reference stays
    // valid afterwards.
    static const std::vector<PictureSlot> model6 = Model6Pictures();
    static const std::vector<PictureSlot> model56 = Model56Pictures();
    switch (model) {
        case DeviceModel::Model6:
            return model6;
        case DeviceModel::Model56:
            return model56;
        case DeviceModel::Model5M:
            break;
    }
    return none;
}
