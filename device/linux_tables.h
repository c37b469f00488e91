#pragma once
// Pure readers of the texts Linux describes its disks with: the mount table, the swap list, the
// kernel's device events. No file is touched here, so each is tested on captured text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A device number as sysfs and the mount table write it, "major:minor".
struct DeviceNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool operator==(const DeviceNumber&) const = default;
};
std::optional<DeviceNumber> ParseDeviceNumber(std::string_view text);

// One line of /proc/self/mountinfo.
struct MountEntry {
    DeviceNumber device;     // 0:N for file systems without a block device of their own (btrfs, tmpfs)
    std::string mountPoint;  // unescaped
    std::string fsType;
    std::string source;  // unescaped, e.g. "/dev/sdb1"
};
// Lines that do not parse are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount table writes blanks, tabs, newlines and backslashes as \040, \011, \012 and \134.
std::string UnescapeMountField(std::string_view field);

// The file names of /proc/swaps (devices or swap files), without its header line.
std::vector<std::string> ParseSwaps(std::string_view text);

// Whole disks that are never cards, by their kernel name: loop, ram, zram, device-mapper, md,
// optical.
bool IsExcludedDiskName(std::string_view name);

// Mount points whose disk is the system's own and never listed.
bool IsSystemMountPoint(std::string_view mountPoint);

// A kernel event datagram ("ACTION@DEVPATH\0KEY=VALUE\0..."): true when it concerns a block device.
// Datagrams of the device manager (they start with "libudev") are not the kernel's and give false.
bool IsBlockUevent(std::span<const char> datagram);
