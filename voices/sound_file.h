#pragma once
// The prepared sound file (.tlm): a 512-byte header followed by the coded samples.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <QString>

inline constexpr std::size_t SoundHeaderSize = 512;
inline constexpr std::string_view SoundMagic = "TOLM";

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

// The name of a coding as the table shows it, or the empty text for an unknown code.
QString CodingName(int code);

enum class HeaderReadResult { Ok, NotFound, BadFormat };

// Reads the header of the file at path. A missing file or a folder is NotFound; a file without the
// magic in its first four bytes, too short to hold a whole header, or no regular file at all (a pipe, a
// socket, a device: refused without waiting on it) is BadFormat. A file that exists but cannot be
// opened throws std::runtime_error carrying the system's reason.
HeaderReadResult ReadSoundFileHeader(const QString& path, SoundFileHeader& header);
