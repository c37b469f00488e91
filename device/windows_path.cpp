/*
 * Converts between UTF-8 and UTF-16 on Windows and builds file opening, filesystem paths and
 * environment lookup on that; elsewhere the bytes pass through unconverted. Both converters return
 * an empty string on failure, so a caller cannot tell a failed conversion from empty input.
 * Nothing is kept between calls.
 */
#include "device/windows_path.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>

std::wstring WidePath(std::string_view utf8) {
    // The Win32 call takes its length as an int, hence the INT_MAX bound. A NUL must be refused
    // here because callers pass c_str(), which would cut "a\0b" down to "a".
    if (utf8.empty() || utf8.find('\0') != std::string_view::npos || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    // MB_ERR_INVALID_CHARS: a byte that is not UTF-8 fails the whole path instead of becoming U+FFFD,
    // which would name another file.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    // The source length was given explicitly, so length counts no terminator: the two bytes of
    // U+00E9 give 1.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length) != length)
        return {};
    return wide;
}

std::string Utf8OfWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), length, nullptr,
                            nullptr) != length)
        return {};
    return utf8;
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
    const std::wstring widePath = WidePath(path);
    const std::wstring wideMode = WidePath(mode);
    // An empty result means a failed conversion or empty input; neither reaches _wfopen.
    if (widePath.empty() || wideMode.empty()) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

std::filesystem::path FsPathOfUtf8(const std::string& path) {
    return std::filesystem::path(WidePath(path));
}

std::string PathFromEnvironment(const char* name) {
    const wchar_t* value = _wgetenv(WidePath(name).c_str());
    // An unset variable and one that cannot be converted both come back empty.
    return value ? Utf8OfWide(value) : std::string();
}

std::string Utf8OfFsPath(const std::filesystem::path& path) {
    return Utf8OfWide(path.native());
}

#else

#include <cstdlib>

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
    // fopen would stop at the NUL and open the shorter name.
    if (path.find('\0') != std::string::npos) return nullptr;
    return std::fopen(path.c_str(), mode);
}

std::filesystem::path FsPathOfUtf8(const std::string& path) {
    if (path.find('\0') != std::string::npos) return {};
    return std::filesystem::path(path);
}

std::string Utf8OfFsPath(const std::filesystem::path& path) {
    return path.native();
}

std::string PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : std::string();
}

#endif
