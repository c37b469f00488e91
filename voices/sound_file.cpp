#include "voices/sound_file.h"

#include <array>
#include <stdexcept>

#include <QFile>

#include "voices/input_file.h"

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
