// The Linux backend's pure readers: any text as the mount table, the swap list, a device number and
// a kernel device event.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/linux_disk_access.h"
#include "device/linux_tables.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto mounts = ParseMountInfo(text);
    for (const MountEntry& m : mounts) FUZZ_CHECK(m.mountPoint.size() <= size && m.source.size() <= size);
    const auto swaps = ParseSwaps(text);
    FUZZ_CHECK(UnescapeMountField(text).size() <= size);
    if (const auto n = ParseDeviceNumber(text)) FUZZ_CHECK(text.find(':') != std::string_view::npos);
    (void)IsBlockUevent(std::span(text.data(), text.size()));
    (void)IsExcludedDiskName(text);
    (void)IsSystemMountPoint(text);

    // What the parsed tables make of a machine with a card, a system disk and one on device-mapper.
    const std::vector<SysDisk> disks = {
        {.name = "dm-0", .device = {254, 0}, .slaves = {"sda2"}},
        {.name = "mmcblk0",
         .device = {179, 0},
         .diskseq = 9,
         .sectors = 1 << 20,
         .partitions = {{"mmcblk0p1", {179, 1}}}},
        {.name = "sda",
         .device = {8, 0},
         .diskseq = 1,
         .sectors = 1 << 28,
         .partitions = {{"sda1", {8, 1}}, {"sda2", {8, 2}}}},
    };
    for (const std::string& name : SystemDiskNames(disks, mounts, swaps))
        FUZZ_CHECK(name == "dm-0" || name == "mmcblk0" || name == "sda");
    return 0;
}
