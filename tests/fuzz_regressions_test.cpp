// Faults the fuzz targets found, each kept as a test beside its input in fuzz/regressions/.

#include <gtest/gtest.h>

#include <string>

#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "support/temp_folder.h"

namespace {

// A card reader whose disk carries a high sequence number, as on a machine that has attached many
// loop devices since it started. The scan probes every drive number below the highest; it used to
// read all of sysfs and the mount table for each one, so one scan took minutes
// (fuzz/regressions/sysfs_fuzz/scan_rereads_sysfs_for_every_drive_number).
TEST(LinuxDiskScan, ProbesOnlyTheNumbersTheCountFound) {
    TempFolder dir;
    dir.Write("sys/block/vda/dev", "254:0\n");
    dir.Write("sys/block/vda/size", "536870912\n");
    dir.Write("sys/block/vda/diskseq", "1\n");
    dir.Write("sys/block/sdb/dev", "8:16\n");
    dir.Write("sys/block/sdb/size", "3911680\n");
    dir.Write("sys/block/sdb/removable", "1\n");
    dir.Write("sys/block/sdb/diskseq", "5000\n");
    dir.Write("mountinfo", "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
    dir.Write("swaps", "Filename Type Size Used Priority\n");
    LinuxDiskAccess access(
        {.sys = dir / "sys", .dev = dir / "dev", .mountTable = dir / "mountinfo", .swaps = dir / "swaps"});

    const std::uint32_t count = access.CountDiskNames();
    EXPECT_EQ(count, 5001u);
    PhysicalDeviceList list;
    EXPECT_EQ(ScanDevices(access, count, list, {}), 1u);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "Устройство 5000 (1910 Мбайт)");
    EXPECT_EQ(list.entries[0].path, dir / "dev" + "/disk/by-diskseq/5000");

    // A number below the count that the count did not find is never handed out later by the kernel:
    // it is refused without looking at sysfs again, even when a disk claims it meanwhile.
    dir.Write("sys/block/sdc/dev", "8:32\n");
    dir.Write("sys/block/sdc/size", "2048000\n");
    dir.Write("sys/block/sdc/removable", "1\n");
    dir.Write("sys/block/sdc/diskseq", "17\n");
    EXPECT_EQ(access.OpenDisk(access.DiskPath(17), DiskMode::Probe).disk, nullptr);
    EXPECT_NE(access.OpenDisk(access.DiskPath(5000), DiskMode::Probe).disk, nullptr);
    // A new count sees it.
    access.CountDiskNames();
    EXPECT_NE(access.OpenDisk(access.DiskPath(17), DiskMode::Probe).disk, nullptr);
}

}  // namespace
