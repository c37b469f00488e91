/*
 * Finds the executable's own path, loads its version resource into a buffer and reads the
 * FileVersion text for the first language and code page listed there, giving up with an empty
 * string at the first step that fails.
 */
#include "app/file_version_win.h"

#include <windows.h>

#include <cstdio>
#include <vector>

std::string ReadOwnFileVersion() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut to fit the buffer.
    if (length == 0 || length >= MAX_PATH) return {};

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return {};
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(path, 0, size, info.data())) return {};

    void* translation = nullptr;
    UINT translationSize = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translation, &translationSize) ||
        translationSize < 4)
        return {};
    const auto* words = static_cast<const WORD*>(translation);  // language, then code page

    // Words 0x0419 and 0x04E3 give "\StringFileInfo\041904E3\FileVersion": four hexadecimal digits
    // each, padded with zeros.
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\FileVersion", unsigned(words[0]),
                  unsigned(words[1]));
    void* text = nullptr;
    UINT textSize = 0;
    if (!VerQueryValueA(info.data(), query, &text, &textSize) || textSize == 0) return {};
    return std::string(static_cast<const char*>(text));
}
