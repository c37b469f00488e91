#pragma once
// How Windows names physical disks, kept apart from the Win32 calls so that the counting rule can be
// checked on any machine and the file-backed disks can follow the same rule.

#include <cstddef>
#include <cstdint>
#include <string>

// The size of the buffer the device-name list is asked into, in characters.
inline constexpr std::size_t DeviceNameListSize = 0xFFFF;

// Counts the names of a device-name list (names each ended by a NUL, the list ended by an empty name
// or by the end of the buffer) that are longer than "PhysicalDrive" and start with it in any case.
std::uint32_t CountPhysicalDriveNames(const char* names, std::size_t size);

// "\\.\PhysicalDrive" followed by the drive number.
std::string PhysicalDrivePath(std::uint32_t number);
