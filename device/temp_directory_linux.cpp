#include "device/temp_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr mode_t PrivateMode = 0700;

// A real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok =
        ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    ::close(fd);
    return ok;
}

// A folder in which nobody but the user (and the system) can rename or replace what the user made:
// theirs or root's, and writable by others only when sticky (as /tmp is).
bool IsSafeParent(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0;
}

std::string Absolute(const char* variable) {
    const char* value = std::getenv(variable);
    std::string path = value && value[0] == '/' ? std::string(value) : std::string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder at path, made private to the user; empty when the name is taken by anything else.
std::string MakePrivate(const std::string& path) {
    if (::mkdir(path.c_str(), PrivateMode) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(path) ? path + '/' : std::string();
}

std::string HomeFolder() {
    if (std::string home = Absolute("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache (made, private, when missing).
std::string CacheFolder() {
    if (std::string cache = Absolute("XDG_CACHE_HOME"); !cache.empty()) return cache;
    const std::string home = HomeFolder();
    if (home.empty() || home == "/") return {};
    const std::string cache = home + "/.cache";
    if (::mkdir(cache.c_str(), PrivateMode) != 0 && errno != EEXIST) return {};
    return cache;
}

}  // namespace

std::string PrivateTempDirectory() {
    if (const std::string cache = CacheFolder(); !cache.empty() && IsSafeParent(cache))
        if (std::string dir = MakePrivate(cache + "/zaliv"); !dir.empty()) return dir;

    std::string base = Absolute("TMPDIR");
    if (base.empty()) base = "/tmp";
    if (std::string dir = MakePrivate(base + "/zaliv-" + std::to_string(::geteuid())); !dir.empty())
        return dir;

    // Someone else holds the usual name: a folder of a random name cannot be taken in advance.
    std::string pattern = base + "/zaliv-" + std::to_string(::geteuid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return IsPrivateFolder(pattern) ? pattern + '/' : std::string();
}

std::string CreateTempImage(const std::string& directory) {
    if (directory.empty()) return {};
    constexpr int SuffixLength = 4;  // ".bix"
    std::string path = directory + "romsound-XXXXXX.bix";
    // Created with O_EXCL under a fresh name: never a file or a link that was there before.
    const int fd = ::mkostemps(path.data(), SuffixLength, O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

void KeepTempImage(const std::string& path, const std::string& directory) {
    // A rename replaces the name itself, whatever stands there, and never goes through a link; an
    // empty folder under the name goes first.
    const std::string kept = directory + TempImageName;
    if (::rename(path.c_str(), kept.c_str()) == 0) return;
    if ((errno == EISDIR || errno == ENOTEMPTY) && ::rmdir(kept.c_str()) == 0 &&
        ::rename(path.c_str(), kept.c_str()) == 0)
        return;
    (void)::unlink(path.c_str());
}

std::optional<std::uint64_t> FreeBytesIn(const std::string& directory) {
    struct statvfs st {};
    if (::statvfs(directory.c_str(), &st) != 0) return std::nullopt;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
}
