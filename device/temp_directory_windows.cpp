#include "device/temp_directory.h"

#include <windows.h>

std::string PrivateTempDirectory() {
    // The temporary folder Windows gives is the user's own profile folder.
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

std::string PrepareTempImage(const std::string& directory) {
    if (directory.empty()) return {};
    const std::string path = directory + TempImageName;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A link or a folder under the image's name goes; a plain file is replaced by the builder.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
        if (!((attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path.c_str())
                                                      : DeleteFileA(path.c_str())))
            return {};
    }
    return path;
}
