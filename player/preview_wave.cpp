#include "player/preview_wave.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

#include <QFile>

#include "common/bytes.h"
#include "common/operator.h"
#include "player/adpcm.h"
#include "voices/input_file.h"
#include "voices/sound_file.h"

namespace {

constexpr std::uint32_t MaxWaveSize = 0xFFFFFFFFu;
constexpr qint64 ChunkSize = 64 * 1024;

// Samples the data bytes hold in a known coding; an unknown coding holds none.
std::uint64_t SamplesHeld(std::uint8_t coding, std::uint64_t bytes) {
    switch (coding) {
        case CodingAdpcm:
            return bytes * 2;
        case CodingPcm8:
            return bytes;
        case CodingPcm16:
            return bytes / 2;
        default:
            return 0;
    }
}

// The most samples a file of that many data bytes can stand for: what its coding holds, and for an
// unknown coding as many as the densest one would, so its silence may be as long as a real file's.
std::uint64_t SamplesPossible(std::uint8_t coding, std::uint64_t bytes) {
    const bool known = coding == CodingAdpcm || coding == CodingPcm8 || coding == CodingPcm16;
    return SamplesHeld(known ? coding : std::uint8_t(CodingAdpcm), bytes);
}

// Reads the file in pieces; past its end it gives zero bytes (a file may shrink while it is read).
class ChunkedReader {
  public:
    explicit ChunkedReader(QFile& file) : file_(file) {}

    std::uint8_t Next() {
        if (pos_ == end_) {
            pos_ = 0;
            end_ = std::max<qint64>(0, file_.read(reinterpret_cast<char*>(buffer_.data()), ChunkSize));
            if (end_ == 0) return 0;
        }
        return buffer_[std::size_t(pos_++)];
    }

  private:
    QFile& file_;
    std::array<std::uint8_t, ChunkSize> buffer_;
    qint64 pos_ = 0, end_ = 0;
};

void DecodeSamples(QFile& file, std::uint8_t coding, std::uint64_t count, std::uint8_t* out) {
    if (coding == CodingPcm16) {
        // Stored as the wave wants them: little-endian signed 16-bit. A short read leaves silence.
        file.read(reinterpret_cast<char*>(out), qint64(count * 2));
        return;
    }
    ChunkedReader reader(file);
    AdpcmState state;
    std::uint8_t byte = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        std::int16_t sample;
        if (coding == CodingPcm8) {
            sample = std::int16_t(std::int8_t(reader.Next()) * 256);
        } else {
            // Two samples per byte, the even one in the high nibble.
            if (k % 2 == 0) byte = reader.Next();
            sample = DecodeAdpcmNibble(k % 2 == 0 ? byte >> 4 : byte & 0x0F, state);
        }
        PutLe16(out + 2 * k, std::uint16_t(sample));
    }
}

}  // namespace

bool WaveFits(std::uint64_t sampleCount) {
    return sampleCount <= (MaxWaveSize - (WaveHeaderSize - 8)) / 2;
}

void PutWaveHeader(std::uint8_t* h, std::uint32_t sampleCount) {
    const std::uint32_t dataSize = 2 * sampleCount;
    std::copy_n("RIFF", 4, h);
    PutLe32(h + 4, dataSize + 36);
    std::copy_n("WAVEfmt ", 8, h + 8);
    PutLe32(h + 16, 16);  // length of the format chunk
    PutLe16(h + 20, 1);   // PCM
    PutLe16(h + 22, 1);   // mono
    PutLe32(h + 24, PreviewSampleRate);
    PutLe32(h + 28, PreviewSampleRate * 2);
    PutLe16(h + 32, 2);   // bytes per frame
    PutLe16(h + 34, 16);  // bits per sample
    std::copy_n("data", 4, h + 36);
    PutLe32(h + 40, dataSize);
}

std::optional<QByteArray> ReadPreviewWave(const QString& path, Operator& op) {
    QFile file;
    QString reason;
    switch (OpenInputFile(file, path, &reason)) {
        case RegularFileStatus::Opened:
            break;
        case RegularFileStatus::NotRegular:  // a pipe or device would hang the player
            op.ShowMessage("Файл " + path.toStdString() + " - неверный формат", CaptionError,
                           MessageIcon::Error, MessageButtons::Ok);
            return std::nullopt;
        case RegularFileStatus::Missing:
        case RegularFileStatus::Folder:
        case RegularFileStatus::Failed:
            throw std::runtime_error("Не удаётся открыть файл " + path.toStdString() + ": " +
                                     reason.toStdString());
    }

    // The header is trusted as it stands; the fields of a file shorter than a header read as zero.
    std::array<std::uint8_t, SoundHeaderSize> head{};
    file.read(reinterpret_cast<char*>(head.data()), qint64(head.size()));
    const SoundFileHeader header = ParseSoundFileHeader(head);
    const std::uint64_t count = header.sampleCount;
    const std::uint64_t dataBytes = std::uint64_t(std::max<qint64>(0, file.size() - qint64(SoundHeaderSize)));

    if (count > MaxPreviewSamples) {
        op.ShowMessage("Файл " + path.toStdString() +
                           " не может быть прослушан: число отсчетов в заголовке (" + std::to_string(count) +
                           ") дает больше часа звучания",
                       CaptionError, MessageIcon::Error, MessageButtons::Ok);
        return std::nullopt;
    }
    if (!WaveFits(count) || count > SamplesPossible(header.coding, dataBytes) + MaxMissingSamples) {
        op.ShowMessage("Файл " + path.toStdString() +
                           " не может быть прослушан: число отсчетов в заголовке (" + std::to_string(count) +
                           ") не соответствует размеру файла",
                       CaptionError, MessageIcon::Error, MessageButtons::Ok);
        return std::nullopt;
    }

    QByteArray wave;
    try {
        wave = QByteArray(qsizetype(WaveHeaderSize + 2 * count), '\0');
    } catch (const std::bad_alloc&) {
        op.ShowMessage("Недостаточно памяти для прослушивания файла " + path.toStdString(), CaptionError,
                       MessageIcon::Error, MessageButtons::Ok);
        return std::nullopt;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(wave.data());
    PutWaveHeader(bytes, std::uint32_t(count));
    DecodeSamples(file, header.coding, std::min(count, SamplesHeld(header.coding, dataBytes)),
                  bytes + WaveHeaderSize);
    return wave;
}
