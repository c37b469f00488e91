#pragma once
// The preview wave: a voice's samples decoded to 16-bit mono behind a 44-byte RIFF/WAVE header, the one
// buffer the sound output plays in a loop.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

class Operator;

inline constexpr std::size_t WaveHeaderSize = 44;
// Every voice plays at this rate, whatever its file says.
inline constexpr std::uint32_t PreviewSampleRate = 22050;

// Samples a file may lack at its end (played as silence): a minute. A header that claims more than
// that beyond what the file can hold describes no real recording, and is refused rather than
// allocated.
inline constexpr std::uint64_t MaxMissingSamples = std::uint64_t(PreviewSampleRate) * 60;

// The longest wave a preview plays: an hour, 158,760,044 bytes. A header that claims more describes no
// voice of the device, and is refused rather than allocated: a sparse file of a gigabyte may claim
// four billion samples of an unknown coding.
inline constexpr std::uint64_t MaxPreviewSamples = std::uint64_t(PreviewSampleRate) * 3600;

// The header for a wave of sampleCount 16-bit samples; sampleCount must satisfy WaveFits.
void PutWaveHeader(std::uint8_t* header, std::uint32_t sampleCount);

// Whether a wave of that many samples fits the header's 32-bit size fields.
bool WaveFits(std::uint64_t sampleCount);

// Reads the sound file at path and decodes its SampleCount samples by its coding: ADPCM high nibble
// first, 8-bit samples times 256, 16-bit samples copied; an unknown coding and the samples a short file
// does not hold are silence. A sample count the wave cannot carry, of more than an hour, or far beyond
// what the file can hold, is refused with an error message through op (nullopt); so is a path that is
// no regular file (a pipe, a device). A file that cannot be opened throws
// std::runtime_error with the system's reason.
std::optional<QByteArray> ReadPreviewWave(const QString& path, Operator& op);
