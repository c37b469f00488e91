#include "device/temp_directory.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

std::string Absolute(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The folder at path, made private to the user; empty when the name is taken by anything else.
std::string MakePrivate(const std::string& path) {
    if (::mkdir(path.c_str(), PrivateMode) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(path) ? path + '/' : std::string();
}

}  // namespace

std::string PrivateTempDirectory() {
    // The runtime folder is the user's alone by definition; it is checked all the same.
    if (const std::string runtime = Absolute("XDG_RUNTIME_DIR"); !runtime.empty() && IsPrivateFolder(runtime))
        if (std::string dir = MakePrivate(runtime + "/zaliv"); !dir.empty()) return dir;

    std::string base = Absolute("TMPDIR");
    if (base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (std::string dir = MakePrivate(base + "/zaliv-" + std::to_string(::geteuid())); !dir.empty())
        return dir;

    // Someone else holds the usual name: a folder of a random name cannot be taken in advance.
    std::string pattern = base + "/zaliv-" + std::to_string(::geteuid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return IsPrivateFolder(pattern) ? pattern + '/' : std::string();
}

std::string PrepareTempImage(const std::string& directory) {
    if (directory.empty()) return {};
    const std::string path = directory + TempImageName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
            ::close(fd);
            if (ours) return path;
        } else if (errno != ELOOP && errno != EISDIR && errno != ENXIO) {
            return {};
        }
        // A link, a folder, a device or someone else's file under the image's name: it goes.
        if (::unlink(path.c_str()) != 0 && ::rmdir(path.c_str()) != 0) return {};
    }
    return {};
}
