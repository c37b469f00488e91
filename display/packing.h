#pragma once
// The two 1-bit layouts of a DisplayBitmap record: two size bytes, then the pixels. Each layout has
// exactly one position function, and everything that packs or unpacks a record goes through it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "common/model.h"

// Where a pixel lives in a record: the byte counted from the record's first byte, and the bit.
struct BitPosition {
    std::size_t byte;
    std::uint8_t mask;
};

inline constexpr std::size_t RecordHeadSize = 2;

// TOLM-6: vertical strips of 8 columns, one after the other; each strip runs from the picture's bottom
// row up, one byte per row, bit 7 the strip's leftmost column.
struct StripPacking {
    int width;
    int height;

    std::size_t DataLength() const { return std::size_t((width + 7) / 8) * std::size_t(height); }
    BitPosition Position(int x, int y) const {
        return {RecordHeadSize + std::size_t(x / 8) * std::size_t(height) + std::size_t(height - 1 - y),
                std::uint8_t(0x80 >> (x % 8))};
    }
};

// TOLM-56: horizontal bands of 8 rows counted from the bottom, the bottom band first; each band one
// byte per column from the left, bit 7 the band's lowest row.
struct BandPacking {
    int width;
    int height;

    std::size_t DataLength() const { return std::size_t(width) * std::size_t((height + 7) / 8); }
    BitPosition Position(int x, int y) const {
        const int r = height - 1 - y;
        return {RecordHeadSize + std::size_t(r / 8) * std::size_t(width) + std::size_t(x),
                std::uint8_t(0x80 >> (r % 8))};
    }
};

// The bytes a record owns in its buffer: the whole sectors that hold its head and data.
inline constexpr std::size_t RecordExtent(std::size_t dataLength) {
    return (dataLength + RecordHeadSize + SectorSize - 1) / SectorSize * SectorSize;
}
static_assert(RecordExtent(256) == 512 && RecordExtent(1024) == 1536 && RecordExtent(540) == 1024);

// A TOLM-6 glyph always owns exactly one sector.
inline constexpr std::size_t Glyph6Extent = SectorSize;

template <typename Packing>
bool IsSet(std::span<const std::uint8_t> record, const Packing& packing, int x, int y) {
    const BitPosition p = packing.Position(x, y);
    return (record[p.byte] & p.mask) != 0;
}

template <typename Packing>
void Set(std::span<std::uint8_t> record, const Packing& packing, int x, int y) {
    const BitPosition p = packing.Position(x, y);
    record[p.byte] |= p.mask;
}

// Calls lit(x, y) for every set pixel of a whole record, its size taken from bytes 0 and 1. A record
// shorter than its size bytes promise is refused with std::invalid_argument.
template <typename Packing, typename Lit>
void ForEachLitPixel(std::span<const std::uint8_t> record, Lit lit) {
    if (record.size() < RecordHeadSize)
        throw std::invalid_argument("a picture record needs its two size bytes");
    const Packing packing{record[0], record[1]};
    if (record.size() < RecordHeadSize + packing.DataLength())
        throw std::invalid_argument("the picture record is shorter than its size");
    for (int x = 0; x < packing.width; ++x)
        for (int y = 0; y < packing.height; ++y)
            if (IsSet(record, packing, x, y)) lit(x, y);
}
