// The preview wave: any bytes, taken as the sound file of the voice to audition.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/bytes.h"
#include "fuzz_support.h"
#include "player/preview_wave.h"
#include "voices/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GoOnOperator op;
    const auto wave = ReadPreviewWave(WriteFuzzFile("voice.tlm", data, size), op);
    FUZZ_CHECK(wave.has_value() == (op.messages == 0));
    if (!wave) return 0;

    std::uint8_t head[SoundHeaderSize] = {};
    std::memcpy(head, data, std::min(size, SoundHeaderSize));
    const SoundFileHeader h = ParseSoundFileHeader(head);
    // Exactly SampleCount samples behind the 44-byte header, whatever the file holds.
    FUZZ_CHECK(std::uint64_t(wave->size()) == WaveHeaderSize + 2 * std::uint64_t(h.sampleCount));
    const auto* w = reinterpret_cast<const std::uint8_t*>(wave->constData());
    FUZZ_CHECK(std::memcmp(w, "RIFF", 4) == 0 && std::memcmp(w + 8, "WAVEfmt ", 8) == 0);
    FUZZ_CHECK(GetLe32(w + 40) == 2 * h.sampleCount && GetLe32(w + 4) == 2 * h.sampleCount + 36);
    if (h.coding == CodingPcm16 && size > SoundHeaderSize) {
        // 16-bit samples are the file's own bytes; what the file lacks, a last half sample included, is
        // silence.
        const std::size_t held =
            std::min<std::size_t>((size - SoundHeaderSize) / 2, std::size_t(h.sampleCount)) * 2;
        FUZZ_CHECK(std::memcmp(w + WaveHeaderSize, data + SoundHeaderSize, held) == 0);
        for (std::size_t k = WaveHeaderSize + held; k < std::size_t(wave->size()); ++k) FUZZ_CHECK(w[k] == 0);
    }
    // ADPCM never reaches -32768.
    if (h.coding == CodingAdpcm)
        for (std::size_t k = WaveHeaderSize; k + 1 < std::size_t(wave->size()); k += 2)
            FUZZ_CHECK(GetLe16(w + k) != 0x8000);
    return 0;
}
