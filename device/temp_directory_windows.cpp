/*
 * The Windows side of the temporary image's life: a folder is found or made, a uniquely named
 * empty file is reserved in it, and after the write that file takes its lasting name. Paths travel
 * as UTF-8 and are widened just before each system call. The folder must keep its trailing
 * separator, because file names are appended to it directly.
 */
#include <random>

#include <windows.h>

#include "device/temp_directory.h"
#include "device/windows_path.h"

std::string PrivateTempDirectory() {
    // The temporary folder Windows gives is the user's own profile folder, on disk.
    wchar_t buffer[MAX_PATH + 1] = {};
    // When the buffer is too small the call returns the size it needs, so a length above MAX_PATH
    // means nothing usable was written.
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring dir(buffer, length);
    if (dir.back() != L'\\') dir += L'\\';
    dir += L"zaliv";
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    // The attributes are those of the name itself, not of a link's target, so a junction or link
    // standing there is refused.
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    // A folder whose name is not valid UTF-16 has no UTF-8 path: none can be had then.
    const std::string utf8 = Utf8OfWide(dir);
    return utf8.empty() ? std::string() : utf8 + '\\';
}

std::string CreateTempImage(const std::string& directory) {
    if (directory.empty()) return {};
    std::random_device random;
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "romsound-";
        // The subtracted one leaves out the string's closing zero, so the index runs from 0 to 35.
        for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
        const std::string path = directory + name + ".bix";
        const std::wstring wide = WidePath(path);
        if (wide.empty()) return {};
        // CREATE_NEW fails on any name that exists, a link included.
        const HANDLE h =
            CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // The empty file stays behind and holds the name until the build fills it.
            CloseHandle(h);
            return path;
        }
        // Only a taken name is worth another try; other errors, such as a missing folder, would
        // repeat.
        if (GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

void KeepTempImage(const std::string& path, const std::string& directory) {
    const std::wstring from = WidePath(path);
    if (!MoveFileExW(from.c_str(), WidePath(directory + TempImageName).c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(from.c_str());
}

std::optional<std::uint64_t> FreeBytesIn(const std::string& directory) {
    // This figure is what the calling user may still use, so a disk quota can make it smaller than
    // the volume's free space.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(WidePath(directory).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}
