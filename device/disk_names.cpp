/*
 * Counts the physical disks in a NUL-separated list of device names and builds the path that opens
 * one by its number, with string work alone.
 */
#include "device/disk_names.h"

#include <cstring>

namespace {

constexpr char DrivePrefix[] = "PhysicalDrive";
constexpr std::size_t DrivePrefixLength = sizeof(DrivePrefix) - 1;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithDrivePrefix(const char* name) {
    for (std::size_t i = 0; i < DrivePrefixLength; ++i)
        if (LowerAscii(name[i]) != LowerAscii(DrivePrefix[i])) return false;
    return true;
}

}  // namespace

std::uint32_t CountPhysicalDriveNames(const char* names, std::size_t size) {
    std::uint32_t count = 0;
    std::size_t pos = 0;
    while (pos < size && names[pos] != '\0') {
        // A last name that the buffer cuts off has no NUL; it ends with the buffer.
        const void* nul = std::memchr(names + pos, '\0', size - pos);
        const std::size_t length = nul ? static_cast<const char*>(nul) - (names + pos) : size - pos;
        // The length test comes first, so the prefix is compared only inside the name.
        if (length > DrivePrefixLength && StartsWithDrivePrefix(names + pos)) ++count;
        // Steps over the name and its NUL; after a cut-off last name this gives size + 1, which
        // ends the loop.
        pos += length + 1;
    }
    return count;
}

std::string PhysicalDrivePath(std::uint32_t number) {
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}
