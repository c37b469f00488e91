/*
 * Converts between the header's bytes and SoundFileHeader, and derives the size and playing time
 * of new sound data from its coding and sample count. Multi-byte fields are little-endian at fixed
 * offsets, which the parser and the writer must keep identical. Parsing does not judge the magic;
 * the caller tests HasMagic.
 */
#include "voices/sound_header.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/bytes.h"

SoundFileHeader ParseSoundFileHeader(std::span<const std::uint8_t> bytes) {
    SoundFileHeader h;
    std::memcpy(h.magic, bytes.data(), 4);
    h.dataLength = GetLe32(bytes.data() + 4);
    h.sampleCount = GetLe32(bytes.data() + 8);
    h.durationMs = static_cast<std::int32_t>(GetLe32(bytes.data() + 12));
    h.coding = bytes[16];
    return h;
}

void WriteSoundFileHeader(const SoundFileHeader& header, std::span<std::uint8_t> bytes) {
    // Clearing first leaves zeros in whatever the field writes below do not cover; the buffer must
    // hold SoundHeaderSize bytes.
    std::fill_n(bytes.begin(), SoundHeaderSize, std::uint8_t{0});
    std::memcpy(bytes.data(), header.magic, 4);
    PutLe32(bytes.data() + 4, header.dataLength);
    PutLe32(bytes.data() + 8, header.sampleCount);
    PutLe32(bytes.data() + 12, static_cast<std::uint32_t>(header.durationMs));
    bytes[16] = header.coding;
}

std::uint64_t DataLengthOf(SampleCoding coding, std::uint64_t sampleCount) {
    switch (coding) {
        case CodingAdpcm:
            // Rounds up for an odd count: 5 samples take 3 bytes.
            return (sampleCount + 1) / 2;
        case CodingPcm8:
            return sampleCount;
        case CodingPcm16:
            return 2 * sampleCount;
    }
    return 0;
}

bool SoundFits(SampleCoding coding, std::uint64_t sampleCount) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    // The count is tested first, so doubling it for 16-bit samples cannot overflow 64 bits.
    return sampleCount <= limit && DataLengthOf(coding, sampleCount) <= limit;
}

// For 22050 samples the time is (882000 + 441) / 882 = 1000 ms; the product needs 64 bits for
// large counts.
SoundFileHeader MakeSoundFileHeader(SampleCoding coding, std::uint32_t sampleCount) {
    SoundFileHeader h;
    std::memcpy(h.magic, SoundMagic.data(), 4);
    h.dataLength = std::uint32_t(DataLengthOf(coding, sampleCount));
    h.sampleCount = sampleCount;
    // samples / 22.05 = 20 n / 441, rounded half up in integers: (40 n + 441) / 882.
    h.durationMs = std::int32_t((std::uint64_t(sampleCount) * 40 + 441) / 882);
    h.coding = coding;
    return h;
}
