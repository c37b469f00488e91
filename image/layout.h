#pragma once
// The card image as the caller reads it from sector 0: the directory, the fixed screen layout blocks,
// the sector map of each model and the voice data records. Everything is little-endian and counted in
// sectors of SectorSize bytes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/model.h"

// The directory: sectors 0 to 63. Records of 16 bytes fill the first half (the header, then the
// entries, then zero); the second half is 0xFF.
inline constexpr std::uint32_t DirectorySectors = 64;
inline constexpr std::uint32_t DirectoryBytes = DirectorySectors * SectorSize;
inline constexpr std::uint32_t DirectoryRecordBytes = 16;
inline constexpr std::uint32_t DirectoryRecordAreaBytes = DirectoryBytes / 2;

inline constexpr std::uint32_t LayoutAreaSector = 192;
inline constexpr std::uint32_t LabelAreaSector = 256;

// TOLM-6 carries five built-in functions, each with a directory entry and a label.
inline constexpr std::uint32_t FunctionEntryCount = 5;

// The records of the voice data area begin with the negated sample count and the coding.
inline constexpr std::uint32_t VoiceDataHeadBytes = 4;

inline constexpr std::uint8_t UnclaimedByte = 0xFF;

// Entries with a label: the voices, and for TOLM-6 also the five functions.
std::uint32_t EntryTotal(DeviceModel model, std::uint32_t voiceCount);

// Sectors of one label slot: 2 for TOLM-6 (plain and framed), 3 for TOLM-56, none for TOLM-5M.
std::uint32_t LabelSlotSectors(DeviceModel model);

// D, the first sector of the voice data area.
std::uint32_t FirstDataSector(DeviceModel model, std::uint32_t voiceCount);

// The sectors a voice record of dataLength data bytes takes: its head and data, rounded up.
std::uint32_t VoiceRecordSectors(std::uint32_t dataLength);

// The sample count as the image stores it: negated in 24-bit two's complement (0 stays 0; only the
// low 24 bits of a count of 2^24 or more survive).
std::uint32_t NegatedSampleCount(std::uint32_t sampleCount);

void PutLe24(std::uint8_t* p, std::uint32_t v);

// Record 0 of the directory.
void WriteDirectoryHeader(std::span<std::uint8_t, DirectoryRecordBytes> record, std::uint32_t voiceTotal,
                          std::uint32_t entryTotal);

// The entry of a voice whose record begins at firstSector.
void WriteVoiceEntry(std::span<std::uint8_t, DirectoryRecordBytes> record, std::uint32_t firstSector,
                     std::uint32_t sampleCount, std::uint8_t coding);

// The TOLM-6 entry of built-in function i, 1 to 5 (light, clock, alarm, stopwatch, timer).
void WriteFunctionEntry(std::span<std::uint8_t, DirectoryRecordBytes> record, std::uint32_t i);

void WriteVoiceDataHead(std::span<std::uint8_t, VoiceDataHeadBytes> head, std::uint32_t sampleCount,
                        std::uint8_t coding);

// The resource names of the TOLM-6 function labels, in the order of their entries.
inline constexpr std::array<const char*, FunctionEntryCount> FixedLabelNames = {
    "LIGHTLABEL", "CLOCKLABEL", "ALARMLABEL", "STOPWATCHLABEL", "TIMERLABEL"};

// The built-in sounds that follow the voices in a TOLM-6 image, in this order.
inline constexpr std::array<const char*, 2> BuiltInSoundNames = {"ALARMSOUND", "TIMERSOUND"};

// The 20 fixed screen layout blocks the caller's firmware reads; stored and copied unchanged.
inline constexpr std::uint32_t ScreenLayoutBlockCount = 20;
using ScreenLayoutBlock = std::array<std::uint8_t, SectorSize>;
const std::array<ScreenLayoutBlock, ScreenLayoutBlockCount>& ScreenLayoutBlocks();

// The blocks a model takes into its layout area from sector 192: TOLM-6 blocks 0 to 13, TOLM-56
// blocks 14 to 19, TOLM-5M none.
struct BlockRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
BlockRange LayoutBlocksOf(DeviceModel model);

// One glyph or picture of a model's screen and the sectors it is written to. A glyph is a character
// drawn in the program's font; a picture is a resource by name.
struct PictureSlot {
    std::uint32_t sector;
    std::uint32_t sectors;      // sectors written from the picture buffer
    const char* resource;       // a picture resource, or nullptr for a glyph
    char16_t code = 0;          // glyph: the character
    int width = 0, height = 0;  // glyph: the stored picture's size
    bool turned = false;        // glyph: TOLM-6 rotation / TOLM-56 swap flag
    int pointSize = 0;          // glyph: font size in points
};

// The pictures of a model in the order they are rendered and written (none for TOLM-5M).
const std::vector<PictureSlot>& PictureSlotsOf(DeviceModel model);
