#pragma once
// Opening a file the operator named, for reading, without ever waiting on it. A named pipe, a socket
// or a device given where a file belongs would hang the program in the open or in the first read (and
// some devices act on being opened at all), so only a regular file is opened: the type is looked at
// before the open, and again on the open descriptor, so that nothing swapped in between gets through.
// Plain C++, for every layer of the program.

#include <filesystem>

enum class RegularFileStatus {
    Opened,      // descriptor is the file, open for reading; the caller closes it
    Missing,     // nothing of that name (a dangling link, a missing folder on the way)
    Folder,      // a folder
    NotRegular,  // a pipe, socket, device...: refused without waiting on it
    Failed,      // it exists but cannot be opened
};

struct RegularFile {
    RegularFileStatus status = RegularFileStatus::Failed;
    int descriptor = -1;
    int error = 0;  // the system's error number for Missing, Folder and Failed
};

// Opens the regular file at path (links followed) for reading, in binary mode, not inherited by
// programs started later.
RegularFile OpenRegularFile(const std::filesystem::path& path);
