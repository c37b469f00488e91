#pragma once
// Every path that crosses the device seam is UTF-8, on every platform: a card's device path, an
// image file, a volume's root folder, the temporary folder. The window hands over
// QString::toStdString(), the command line its arguments as Qt read them; both are UTF-8.
//
// These are the places where such a path meets the system. Linux takes the bytes as they are.
// Windows takes UTF-16: the path is converted once, at the Win32 call, and never goes through the
// "A" calls or the narrow C library, which read it in the ANSI code page and so break on a name
// outside it (a Cyrillic user or folder name under a Latin code page).

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Opens the file at a UTF-8 path as std::fopen does, with the same mode. Null when it cannot be
// opened, also for a path that is not UTF-8 or holds a NUL.
std::FILE* OpenFileUtf8(const std::string& path, const char* mode);

// The std::filesystem path of a UTF-8 path, and the UTF-8 text of a std::filesystem path, whatever
// narrow encoding the platform's library assumes for std::string.
std::filesystem::path FsPathOfUtf8(const std::string& path);
std::string Utf8OfFsPath(const std::filesystem::path& path);

// The value of an environment variable that holds a path, as UTF-8; empty when it is not set.
std::string PathFromEnvironment(const char* name);

#ifdef _WIN32
// The UTF-16 of a UTF-8 path, for the Win32 "W" calls. Empty when the text is not UTF-8 or holds a
// NUL, so that such a path opens nothing rather than some other file.
std::wstring WidePath(std::string_view utf8);

// The UTF-8 of a UTF-16 path a Win32 call gave. Empty when it holds an unpaired surrogate.
std::string Utf8OfWide(std::wstring_view wide);
#endif
