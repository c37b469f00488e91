#include <windows.h>

#include "device/temp_directory.h"
#include "device/windows_path.h"

std::string PrivateTempDirectory() {
    // The temporary folder Windows gives is the user's own profile folder.
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring dir(buffer, length);
    if (dir.back() != L'\\') dir += L'\\';
    dir += L"zaliv";
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    // A folder whose name is not valid UTF-16 has no UTF-8 path: none can be had then.
    const std::string utf8 = Utf8OfWide(dir);
    return utf8.empty() ? std::string() : utf8 + '\\';
}

std::string PrepareTempImage(const std::string& directory) {
    if (directory.empty()) return {};
    const std::string path = directory + TempImageName;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return {};
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A link or a folder under the image's name goes; a plain file is replaced by the builder.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
        if (!((attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str())
                                                      : DeleteFileW(wide.c_str())))
            return {};
    }
    return path;
}
