#pragma once
// The 512-byte header of a prepared sound file (.tlm), and the size of its data by coding. Plain C++,
// so that the encoder writes exactly the layout the readers take.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t SoundHeaderSize = 512;
inline constexpr std::string_view SoundMagic = "TOLM";
// Every voice plays at this rate; it is not stored in the file.
inline constexpr std::uint32_t VoiceSampleRate = 22050;

// Codes of the sample coding byte.
enum SampleCoding : std::uint8_t { CodingAdpcm = 0, CodingPcm8 = 1, CodingPcm16 = 2 };

struct SoundFileHeader {
    char magic[4] = {};
    std::uint32_t dataLength = 0;
    std::uint32_t sampleCount = 0;
    std::int32_t durationMs = 0;
    std::uint8_t coding = 0;

    bool HasMagic() const { return std::string_view(magic, 4) == SoundMagic; }
};

// Reads the fields from the first 512 bytes; the reserved bytes are not looked at.
// The buffer must hold at least SoundHeaderSize bytes.
SoundFileHeader ParseSoundFileHeader(std::span<const std::uint8_t> bytes);

// Writes a header with zero reserved bytes into the first 512 bytes of the buffer.
void WriteSoundFileHeader(const SoundFileHeader& header, std::span<std::uint8_t> bytes);

// Data bytes of sampleCount samples in a coding (0 for an unknown one): ADPCM two samples a byte, an
// odd last sample in the high half of its own byte; 8-bit one byte; 16-bit two.
std::uint64_t DataLengthOf(SampleCoding coding, std::uint64_t sampleCount);

// Whether sampleCount samples of a coding fit the header's 32-bit fields.
bool SoundFits(SampleCoding coding, std::uint64_t sampleCount);

// The header of a new sound file: the magic, the data length of the coding, the playing time in
// milliseconds rounded to the nearest. sampleCount must satisfy SoundFits.
SoundFileHeader MakeSoundFileHeader(SampleCoding coding, std::uint32_t sampleCount);
