// The Linux backend and the device-event monitor on a real loop device. These need root and loop
// devices; elsewhere they are skipped with the reason.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/device_monitor.h"
#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "support/loop_device.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(DeviceMonitor, AttachingALoopDeviceIsADiskEvent) {
    DeviceMonitor monitor;
    if (monitor.Fd() < 0) GTEST_SKIP() << "the kernel's device-event socket cannot be opened here";
    TempFolder dir;
    LoopDevice loop(dir, 1 << 20);
    if (!loop.Reason().empty()) GTEST_SKIP() << loop.Reason();
    bool seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen && std::chrono::steady_clock::now() < until)
        if (WaitReadable(monitor.Fd(), std::chrono::milliseconds(200))) seen = monitor.TakeDiskEvents();
    EXPECT_TRUE(seen);
}

TEST(LinuxDisks, WritesALoopDeviceAndLetsGoOfItsVolume) {
    TempFolder dir;
    LoopDevice loop(dir, 8 << 20);
    if (!loop.Reason().empty()) GTEST_SKIP() << loop.Reason();
    if (!Shell("mkfs.ext4 -q -F " + loop.Device())) GTEST_SKIP() << "mkfs.ext4 could not make a file system";
    const fs::path mountPoint = dir.Path() / "my card";
    fs::create_directories(mountPoint);
    if (::mount(loop.Device().c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here";

    LinuxDiskAccess access({.loopDevicesAreCards = true});
    const std::string seqText = Shell("cat /sys/block/" + loop.Name() + "/diskseq").value_or("");
    ASSERT_FALSE(seqText.empty());
    const std::uint32_t seq = static_cast<std::uint32_t>(std::stoul(seqText));
    EXPECT_GT(access.CountDiskNames(), seq);

    // Listed as a card of 8 MiB, and its volume found by its mount point.
    PhysicalDeviceList list;
    ScanDevices(access, access.CountDiskNames(), list, {});
    const std::string path = "/dev/disk/by-diskseq/" + seqText;
    const auto entry = std::find_if(list.entries.begin(), list.entries.end(),
                                    [&](const DeviceEntry& e) { return e.path == path; });
    ASSERT_NE(entry, list.entries.end());
    EXPECT_EQ(entry->text, "Устройство " + seqText + " (8 Мбайт)");
    const auto volumes = access.VolumeNames();
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), mountPoint.string()), volumes.end());
    EXPECT_EQ(access.GetVolumeDiskNumber(mountPoint.string()), seq);
    EXPECT_TRUE(access.VolumeHasEntries(mountPoint.string()));  // ext4 keeps lost+found in its root

    // Write over the file system from the first byte, as the writer does; never past the end.
    DiskHandlePtr disk = access.OpenDisk(path, DiskMode::ReadWrite);
    ASSERT_NE(disk, nullptr);
    const auto g = access.GetGeometry(*disk);
    ASSERT_TRUE(g);
    EXPECT_EQ(SectorCountOf(*g), 16384u);
    EXPECT_TRUE(IsRemovableMedia(*g));
    const std::string head = "TOLM" + std::string(16380, 'x') + "end";  // not a whole number of sectors
    EXPECT_TRUE(access.SeekDisk(*disk, 0));
    EXPECT_TRUE(access.WriteDisk(*disk, {reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}));
    access.CloseDisk(std::move(disk));
    access.DismountVolume(mountPoint.string());

    const auto after = access.VolumeNames();
    EXPECT_EQ(std::find(after.begin(), after.end(), mountPoint.string()), after.end());
    std::ifstream in(loop.Backing(), std::ios::binary);
    std::string written(head.size(), '\0');
    in.read(written.data(), static_cast<std::streamsize>(written.size()));
    EXPECT_EQ(written, head);

    DiskHandlePtr again = access.OpenDisk(path, DiskMode::ReadWrite);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(access.SeekDisk(*again, (16384 - 1) * 512));
    const std::string tooLong(513, 'z');
    EXPECT_FALSE(
        access.WriteDisk(*again, {reinterpret_cast<const std::uint8_t*>(tooLong.data()), tooLong.size()}));
    access.CloseDisk(std::move(again));
    if (fs::exists(mountPoint / "lost+found")) (void)::umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST(LinuxDisks, LoopDevicesAreNoCardsUnlessAskedFor) {
    TempFolder dir;
    LoopDevice loop(dir, 1 << 20);
    if (!loop.Reason().empty()) GTEST_SKIP() << loop.Reason();
    const std::string seq = Shell("cat /sys/block/" + loop.Name() + "/diskseq").value_or("?");
    LinuxDiskAccess access;
    PhysicalDeviceList list;
    ScanDevices(access, access.CountDiskNames(), list, {});
    for (const DeviceEntry& e : list.entries) EXPECT_NE(e.path, "/dev/disk/by-diskseq/" + seq);
    EXPECT_EQ(access.OpenDisk("/dev/disk/by-diskseq/" + seq, DiskMode::ReadWrite), nullptr);
}

}  // namespace
