#include "device/temp_directory.h"

#include <random>

#include <windows.h>

std::string PrivateTempDirectory() {
    // The temporary folder Windows gives is the user's own profile folder, on disk.
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    std::string dir(buffer, length);
    if (dir.back() != '\\') dir += '\\';
    dir += "zaliv";
    if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    return dir + '\\';
}

std::string CreateTempImage(const std::string& directory) {
    if (directory.empty()) return {};
    std::random_device random;
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "romsound-";
        for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
        const std::string path = directory + name + ".bix";
        // CREATE_NEW fails on any name that exists, a link included.
        const HANDLE h =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

void KeepTempImage(const std::string& path, const std::string& directory) {
    if (!MoveFileExA(path.c_str(), (directory + TempImageName).c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileA(path.c_str());
}

std::optional<std::uint64_t> FreeBytesIn(const std::string& directory) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(directory.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}
