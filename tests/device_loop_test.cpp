// The Linux backend's own rules and the device-event monitor on a real loop device (the contract it
// shares with the other backends is in device_contract_test.cpp). These need root and loop devices;
// elsewhere they are skipped with the reason.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "device/device_monitor.h"
#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "support/loop_device.h"
#include "support/temp_folder.h"
#include "writer_loop_card.h"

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

TEST(LinuxDisks, LoopDevicesAreNoCardsUnlessAskedFor) {
    TempFolder dir;
    LoopDevice loop(dir, 1 << 20);
    if (!loop.Reason().empty()) GTEST_SKIP() << loop.Reason();
    const std::string seq = Shell("cat /sys/block/" + loop.Name() + "/diskseq").value_or("?");
    const std::string path = "/dev/disk/by-diskseq/" + seq;
    LinuxDiskAccess access;
    PhysicalDeviceList list;
    ScanDevices(access, access.CountDiskNames(), list, {});
    for (const DeviceEntry& e : list.entries) EXPECT_NE(e.path, path);
    const OpenedDisk refused = access.OpenDisk(path, DiskMode::ReadWrite);
    EXPECT_EQ(refused.disk, nullptr);
    EXPECT_EQ(refused.failure, OpenFailure::NotACard);

    // Asked for, it is a card of its size, and its node names it.
    LinuxDiskAccess loops({.loopDevicesAreCards = true});
    ScanDevices(loops, loops.CountDiskNames(), list, {});
    const auto entry = std::find_if(list.entries.begin(), list.entries.end(),
                                    [&](const DeviceEntry& e) { return e.path == path; });
    ASSERT_NE(entry, list.entries.end());
    EXPECT_EQ(entry->text, "Устройство " + seq + " (1 Мбайт)");
    EXPECT_EQ(loops.PathOfDiskName(loop.Device()), path);
}

// Whatever is mounted where the card's file system was, only the card's own file systems are ever
// unmounted: another disk's file system mounted over the card's, or in its place by the time the
// writer lets go of the card's first volume after the write, stays mounted.
TEST(LinuxDisks, OnlyTheCardsOwnFileSystemsAreEverUnmounted) {
    writer_loop::LoopCard card;
    SKIP_WITHOUT(card);
    TempFolder dir;
    LoopDevice other(dir, 16 << 20);
    if (!other.Reason().empty()) GTEST_SKIP() << other.Reason();
    ASSERT_TRUE(Shell("mkfs.ext4 -q -F " + other.Device()));
    struct stat st {};
    ASSERT_EQ(::stat(other.Device().c_str(), &st), 0);
    const DeviceNumber otherNumber{major(st.st_rdev), minor(st.st_rdev)};
    const auto otherMounted = [&] {
        for (const MountEntry& m :
             ParseMountInfo(writer_loop::ReadFileBytes("/proc/self/mountinfo", 4 << 20)))
            if (m.device == otherNumber) return true;
        return false;
    };
    const auto mountOther = [&] {
        return ::mount(other.Device().c_str(), card.mountPoint.c_str(), "ext4", 0, nullptr) == 0;
    };
    LinuxDiskAccess access(card.roots);
    const auto number = static_cast<std::uint32_t>(std::stoul(card.seq));

    ASSERT_TRUE(mountOther());  // over the card's file system
    EXPECT_EQ(access.UnmountDiskVolumes(number), UnmountResult::Busy);
    EXPECT_TRUE(otherMounted());
    EXPECT_TRUE(card.Mounted());
    ASSERT_EQ(::umount2(card.mountPoint.c_str(), 0), 0);

    EXPECT_EQ(access.UnmountDiskVolumes(number), UnmountResult::Unmounted);
    EXPECT_FALSE(card.Mounted());
    ASSERT_TRUE(mountOther());  // in its place, before the card's first volume is let go of
    access.DismountVolume(number, card.mountPoint);
    EXPECT_TRUE(otherMounted());
    (void)::umount2(card.mountPoint.c_str(), 0);
}

}  // namespace
