#include "voices/sound_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include <QFile>

#include "common/bytes.h"
#include "voices/input_file.h"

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
    std::fill_n(bytes.begin(), SoundHeaderSize, std::uint8_t{0});
    std::memcpy(bytes.data(), header.magic, 4);
    PutLe32(bytes.data() + 4, header.dataLength);
    PutLe32(bytes.data() + 8, header.sampleCount);
    PutLe32(bytes.data() + 12, static_cast<std::uint32_t>(header.durationMs));
    bytes[16] = header.coding;
}

QString CodingName(int code) {
    static const std::array<QString, 3> names = {QStringLiteral("АДИКМ"), QStringLiteral("ИКМ 8"),
                                                 QStringLiteral("ИКМ 16")};
    return code >= 0 && code < int(names.size()) ? names[std::size_t(code)] : QString();
}

HeaderReadResult ReadSoundFileHeader(const QString& path, SoundFileHeader& header) {
    QFile file;
    QString reason;
    switch (OpenInputFile(file, path, &reason)) {
        case RegularFileStatus::Missing:
        case RegularFileStatus::Folder:
            return HeaderReadResult::NotFound;
        case RegularFileStatus::NotRegular:  // a pipe, socket or device holds no sound file
            return HeaderReadResult::BadFormat;
        case RegularFileStatus::Failed:
            throw std::runtime_error("Не удаётся открыть файл " + path.toStdString() + ": " +
                                     reason.toStdString());
        case RegularFileStatus::Opened:
            break;
    }
    std::array<std::uint8_t, SoundHeaderSize> buffer{};
    const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()), qint64(buffer.size()));
    // A header cut short has no defined fields: such a file is not a sound file we can use.
    if (got != qint64(buffer.size())) return HeaderReadResult::BadFormat;
    header = ParseSoundFileHeader(buffer);
    return header.HasMagic() ? HeaderReadResult::Ok : HeaderReadResult::BadFormat;
}
