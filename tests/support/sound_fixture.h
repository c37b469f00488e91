#pragma once
// Small .tlm files made on the spot in a test's own temporary folder.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "common/bytes.h"

struct SoundFields {
    std::uint32_t dataLength = 0;
    std::uint32_t sampleCount = 0;
    std::int32_t durationMs = 0;
    std::uint8_t coding = 2;
    std::vector<std::uint8_t> data;  // written after the header; may differ from dataLength
    const char* magic = "TOLM";
};

inline QByteArray SoundFileBytes(const SoundFields& s) {
    QByteArray b(512, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    for (int i = 0; i < 4 && s.magic[i]; ++i) p[i] = std::uint8_t(s.magic[i]);
    PutLe32(p + 4, s.dataLength);
    PutLe32(p + 8, s.sampleCount);
    PutLe32(p + 12, std::uint32_t(s.durationMs));
    p[16] = s.coding;
    b.append(reinterpret_cast<const char*>(s.data.data()), qsizetype(s.data.size()));
    return b;
}

inline QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(bytes);
    return path;
}

// Makes a link at path that points at itself: a name that exists but cannot be opened, even by root.
// Returns false when it could not be made.
inline bool MakeUnopenableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    return ::symlink(native.constData(), native.constData()) == 0;
}

// Makes a named pipe at path: opening it for reading would wait for a writer that never comes.
inline bool MakePipe(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Makes a socket at path; it cannot be opened as a file at all. Returns false when it could not be made.
inline bool MakeSocket(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(native.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the socket's name stays in the folder
    return bound;
}

inline QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString WriteSoundFile(const QString& path, const SoundFields& s) {
    return WriteFile(path, SoundFileBytes(s));
}
