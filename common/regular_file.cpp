#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using FileStat = struct _stat64;
int StatPath(const std::filesystem::path& path, FileStat& st) {
    return ::_wstat64(path.c_str(), &st);
}
int StatOpen(int fd, FileStat& st) {
    return ::_fstat64(fd, &st);
}
int OpenForReading(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
void CloseFile(int fd) {
    ::_close(fd);
}
bool IsRegular(unsigned mode) {
    return (mode & _S_IFMT) == _S_IFREG;
}
bool IsFolder(unsigned mode) {
    return (mode & _S_IFMT) == _S_IFDIR;
}
#else
using FileStat = struct stat;
int StatPath(const std::filesystem::path& path, FileStat& st) {
    return ::stat(path.c_str(), &st);
}
int StatOpen(int fd, FileStat& st) {
    return ::fstat(fd, &st);
}
// Not blocking: opening a pipe would otherwise wait for a writer. No terminal becomes ours either.
int OpenForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
void CloseFile(int fd) {
    ::close(fd);
}
bool IsRegular(unsigned mode) {
    return S_ISREG(mode);
}
bool IsFolder(unsigned mode) {
    return S_ISDIR(mode);
}
#endif

// What stands at a path that is no regular file, with the error number the open of a folder gives.
RegularFile NotAFile(unsigned mode) {
    if (IsFolder(mode)) return {RegularFileStatus::Folder, -1, EISDIR};
    return {RegularFileStatus::NotRegular, -1, 0};
}

RegularFile Refused(int error) {
    const bool missing = error == ENOENT || error == ENOTDIR;
    return {missing ? RegularFileStatus::Missing : RegularFileStatus::Failed, -1, error};
}

}  // namespace

RegularFile OpenRegularFile(const std::filesystem::path& path) {
    FileStat st{};
    if (StatPath(path, st) != 0) return Refused(errno);
    if (!IsRegular(unsigned(st.st_mode))) return NotAFile(unsigned(st.st_mode));

    const int fd = OpenForReading(path);
    if (fd < 0) return Refused(errno);
    if (StatOpen(fd, st) != 0) {
        const int error = errno;
        CloseFile(fd);
        return {RegularFileStatus::Failed, -1, error};
    }
    if (!IsRegular(unsigned(st.st_mode))) {
        CloseFile(fd);
        return NotAFile(unsigned(st.st_mode));
    }
#ifndef _WIN32
    // A regular file never blocks anyway; the descriptor is handed on in the ordinary mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return {RegularFileStatus::Opened, fd, 0};
}
