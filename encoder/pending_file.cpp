/*
 * Writes a file under a hidden temporary name and moves it to its target name in one step. The
 * constructor makes the temporary file and opens the stream the caller fills; Commit flushes and
 * closes that stream, then renames. The destructor closes what is still open and removes the
 * temporary file unless a Commit succeeded, so early returns in callers need no cleanup.
 */
#include "encoder/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

std::string SystemReason(int error) {
    switch (error) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "диск только для чтения";
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "превышена квота диска";
        case EISDIR:
            return "это папка";
        case ENOTDIR:
            return "часть пути не является папкой";
        case EEXIST:
            return "файл уже существует";
        case EIO:
            return "ошибка ввода-вывода";
        default:
            return std::string("системная ошибка ") + std::to_string(error) + " (" + std::strerror(error) +
                   ")";
    }
}

// For /rec/take.tlm the pattern is /rec/.take.tlm.XXXXXX; staying in one folder lets the later
// rename work without copying.
PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    const std::filesystem::path path(target_);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string name = ".";  // appended to, not prepended: GCC 12 warns wrongly on "." + string
    name += path.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = "Не удаётся создать файл " + target_ + ": " + SystemReason(errno);
        return;
    }
    // Set only once the file exists, so the destructor has a name to unlink even when fdopen fails
    // below.
    temporary_ = pattern;
    // mkstemp makes the file private; the finished file gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    stream_ = ::fdopen(fd, "w+b");
    if (!stream_) {
        error_ = "Не удаётся создать файл " + target_ + ": " + SystemReason(errno);
        ::close(fd);
    }
}

PendingFile::~PendingFile() {
    if (stream_) std::fclose(stream_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

PendingFile::CommitResult PendingFile::Commit(bool replace) {
    // After a failed write the stream is closed, and without failed_ a second call would rename an
    // incomplete file.
    if (temporary_.empty() || committed_ || failed_) return CommitResult::Failed;
    // Null on a second Commit after TargetExists, which then goes straight to the rename.
    if (stream_) {
        const bool written =
            std::fflush(stream_) == 0 && !std::ferror(stream_) && ::fsync(::fileno(stream_)) == 0;
        // Saved at once because fclose may overwrite errno.
        const int writeError = errno;
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!written || !closed) {
            error_ =
                "Не удаётся записать файл " + target_ + ": " + SystemReason(written ? errno : writeError);
            failed_ = true;
            return CommitResult::Failed;
        }
    }
    int renamed = 0;
    if (replace) {
        renamed = std::rename(temporary_.c_str(), target_.c_str());
    } else {
        renamed = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a new link fails the same way on an existing name.
            renamed = ::link(temporary_.c_str(), target_.c_str());
            // After the link both names lead to the same file, so only the temporary one is
            // dropped.
            if (renamed == 0) ::unlink(temporary_.c_str());
        }
    }
    if (renamed != 0) {
        // Neither flag is set here, so the caller may call Commit(true) next.
        if (errno == EEXIST) return CommitResult::TargetExists;
        error_ = "Не удаётся записать файл " + target_ + ": " + SystemReason(errno);
        return CommitResult::Failed;
    }
    committed_ = true;
    return CommitResult::Done;
}
