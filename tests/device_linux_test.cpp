// The Linux backend on prepared sysfs trees and captured kernel tables.

#include <gtest/gtest.h>

#include <filesystem>

#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "device/linux_tables.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Seven lines go in and four entries come out. The words "garbage line", a device number that is
// not numeric (x:1) and a line without the lone dash are dropped, and parsing carries on after
// them. The optional fields before the dash may number none, one or two here, so the type and
// source have to be found from the dash and not by a fixed column. The last line has no newline
// and still counts.
TEST(LinuxTables, ParsesMountInfoLines) {
    const std::string text =
        "22 1 253:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "95 22 8:17 / /media/my\\040card rw,nosuid master:3 master:4 - vfat /dev/sdb1 rw,fmask=0022\n"
        "96 22 0:45 /@home /home rw - btrfs /dev/nvme0n1p2 rw,space_cache\n"
        "garbage line\n"
        "97 22 x:1 / /bad rw - ext4 /dev/sdz1 rw\n"
        "98 22 8:33 / /no-dash rw ext4 /dev/sdc1\n"
        "99 22 179:1 / /tab\\011and\\134slash rw - exfat /dev/mmcblk0p1 rw";
    const std::vector<MountEntry> m = ParseMountInfo(text);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].device, (DeviceNumber{253, 1}));
    EXPECT_EQ(m[0].mountPoint, "/");
    EXPECT_EQ(m[0].source, "/dev/vda1");
    EXPECT_EQ(m[1].device, (DeviceNumber{8, 17}));
    // The kernel writes a space in a path as \040, a tab as \011 and a backslash as \134, in
    // octal. Without decoding, the mount point would not match the real folder name.
    EXPECT_EQ(m[1].mountPoint, "/media/my card");
    EXPECT_EQ(m[1].fsType, "vfat");
    EXPECT_EQ(m[1].source, "/dev/sdb1");
    // Btrfs mounts carry an anonymous device number with major 0, which matches no disk in sysfs.
    // The source field is then what leads to the partition.
    EXPECT_EQ(m[2].device, (DeviceNumber{0, 45}));
    EXPECT_EQ(m[2].source, "/dev/nvme0n1p2");
    EXPECT_EQ(m[3].mountPoint, "/tab\tand\\slash");
    EXPECT_EQ(UnescapeMountField("a\\04"), "a\\04");  // a cut-off escape stays as it is
}

TEST(LinuxTables, ParsesSwapsAndDeviceNumbers) {
    const std::string swaps =
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/dev/sda3                               partition\t8388604\t\t0\t\t-2\n"
        "/swap\\040file                          file\t\t1048572\t\t0\t\t-3\n";
    // The heading line is skipped, and a swap file is returned beside a swap partition, in the
    // order of the table. Paths use the same octal escapes as the mount table.
    EXPECT_EQ(ParseSwaps(swaps), (std::vector<std::string>{"/dev/sda3", "/swap file"}));
    EXPECT_TRUE(ParseSwaps("Filename Type Size Used Priority\n").empty());
    // Sysfs ends its values with a newline, so one after the minor number is accepted. Both halves
    // must be present and be plain digits; a sign is refused.
    EXPECT_EQ(ParseDeviceNumber("179:8\n"), (DeviceNumber{179, 8}));
    EXPECT_EQ(ParseDeviceNumber("179"), std::nullopt);
    EXPECT_EQ(ParseDeviceNumber(":8"), std::nullopt);
    EXPECT_EQ(ParseDeviceNumber("8:-1"), std::nullopt);
}

TEST(LinuxTables, TellsKernelBlockEventsFromOthers) {
    // The message goes in with an explicit length because its fields are separated by NULs. Taken
    // as a C string it would end after the head, before SUBSYSTEM is reached.
    const auto event = [](const std::string& s) { return IsBlockUevent({s.data(), s.size()}); };
    // Captured from a kernel 6.1 as a loop device was attached and a USB stick came in.
    EXPECT_TRUE(
        event(std::string("change@/devices/virtual/block/loop0\0ACTION=change\0"
                          "DEVPATH=/devices/virtual/block/loop0\0SUBSYSTEM=block\0MAJOR=7\0MINOR=0\0"
                          "DEVNAME=loop0\0DEVTYPE=disk\0DISKSEQ=11\0SEQNUM=3551\0",
                          150)));
    EXPECT_TRUE(
        event(std::string("remove@/devices/pci0000:00/usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb/sdb1\0"
                          "ACTION=remove\0SUBSYSTEM=block\0DEVTYPE=partition\0",
                          122)));
    EXPECT_FALSE(
        event(std::string("add@/devices/virtual/bdi/7:0\0ACTION=add\0DEVPATH=/devices/virtual/bdi/7:0\0"
                          "SUBSYSTEM=bdi\0SEQNUM=3550\0",
                          93)));
    // The value has to match as a whole: "blockx" begins with "block" but names another subsystem.
    EXPECT_FALSE(event(std::string("add@/x\0SUBSYSTEM=blockx\0", 25)));
    // The udev daemon's own messages start with "libudev" and a binary header instead of the
    // kernel's ACTION@DEVPATH head, so they are turned down even with the block subsystem in their
    // text.
    EXPECT_FALSE(event(std::string("libudev\0\xfe\xed\xca\xfe SUBSYSTEM=block\0", 29)));
    EXPECT_FALSE(event(std::string("SUBSYSTEM=block\0", 16)));  // no ACTION@DEVPATH head
    EXPECT_FALSE(event(""));
}

TEST(LinuxTables, NamesThatAreNeverCards) {
    for (const char* name : {"loop0", "ram15", "zram0", "dm-3", "md127", "sr0"})
        EXPECT_TRUE(IsExcludedDiskName(name)) << name;
    // Passing the name check does not make a disk a card. In the listing test below, vda and
    // nvme0n1 get past it and are still left out, having removable 0 and no SD type.
    for (const char* name : {"sda", "sdaa", "mmcblk0", "nvme0n1", "vda"})
        EXPECT_FALSE(IsExcludedDiskName(name)) << name;
}

// A sysfs tree, a mount table and a swap list made on the spot.
class SysTree {
  public:
    struct Disk {
        std::string name;
        std::string dev;
        // With nullopt no diskseq file is written, as on a kernel that does not provide one.
        std::optional<int> diskseq;
        // Counted in units of 512 bytes, as in the sysfs size file, so 2048 sectors make one
        // mebibyte.
        std::uint64_t sectors = 0;
        int removable = 0;
        std::string type;                                                  // device/type, "" for none
        std::vector<std::pair<std::string, std::string>> partitions = {};  // name, dev
        // Names of the disks or partitions this device is built on, as for device-mapper and md.
        std::vector<std::string> slaves = {};
    };
    // Lays out one disk the way sysfs does, each value ending in a newline. Absent values leave
    // their file out instead of writing an empty one, so the backend meets a missing file.
    void Add(const Disk& d) {
        const std::string b = "sys/block/" + d.name + "/";
        dir.Write(b + "dev", d.dev + "\n");
        if (d.diskseq) dir.Write(b + "diskseq", std::to_string(*d.diskseq) + "\n");
        dir.Write(b + "size", std::to_string(d.sectors) + "\n");
        dir.Write(b + "removable", std::to_string(d.removable) + "\n");
        if (!d.type.empty()) dir.Write(b + "device/type", d.type + "\n");
        for (const auto& [name, dev] : d.partitions) {
            dir.Write(b + name + "/dev", dev + "\n");
            // In sysfs this file marks a subfolder as a partition, unlike device or slaves, which
            // stand beside it.
            dir.Write(b + name + "/partition", "1\n");
        }
        for (const std::string& s : d.slaves) dir.Write(b + "slaves/" + s, "");
    }
    // Writes both tables and returns paths into the tree, not contents, so files added later
    // through dir appear under the same roots. No device node is made under dev.
    LinuxRoots Roots(const std::string& mounts,
                     const std::string& swaps = "Filename Type Size Used Priority\n") {
        dir.Write("mountinfo", mounts);
        dir.Write("swaps", swaps);
        return {
            .sys = dir / "sys", .dev = dir / "dev", .mountTable = dir / "mountinfo", .swaps = dir / "swaps"};
    }
    TempFolder dir;
};

std::vector<std::string> Texts(const PhysicalDeviceList& list) {
    std::vector<std::string> t;
    for (const DeviceEntry& e : list.entries) t.push_back(e.text);
    return t;
}

TEST(LinuxDisks, ListsRemovableCardsByDiskSequenceNumber) {
    SysTree t;
    t.Add({"vda", "253:0", 1, 50000000, 0, "", {{"vda1", "253:1"}}});  // the system disk
    t.Add({"sda", "8:0", 2, 2048 * 1000, 1, "0"});                     // card reader with a card
    t.Add({"sdaa", "65:160", 11, 2048 * 64, 1, "0", {{"sdaa1", "65:161"}}});
    t.Add({"sdb", "8:16", 7, 524288, 1, "0", {{"sdb1", "8:17"}}});  // 256 MiB
    t.Add({"sdc", "8:32", 9, 0, 1, "0"});                           // reader without a card
    // Built-in readers report removable 0, so the type SD is what admits this card. Its five
    // sectors beyond 300 MiB are dropped from the text.
    t.Add({"mmcblk0", "179:0", 12, 2048 * 300 + 5, 0, "SD", {{"mmcblk0p1", "179:1"}}});  // built-in SD reader
    t.Add({"mmcblk1", "179:8", 13, 2048 * 4, 0, "SDIO"});                                // not a memory card
    t.Add({"nvme0n1", "259:0", 5, 2048 * 1000, 0, "", {}});                              // fixed disk
    t.Add({"loop0", "7:0", 3, 2048, 0, ""});
    t.Add({"sr0", "11:0", 4, 2048 * 600, 1, "5"});  // optical
    t.Add({"zram0", "252:0", 6, 2048, 0, ""});
    t.Add({"old", "8:48", std::nullopt, 2048, 1, "0"});  // no sequence number
    const LinuxRoots roots = t.Roots(
        "22 1 253:1 / / rw - ext4 /dev/vda1 rw\n"
        "95 22 8:17 / /media/my\\040card rw - vfat /dev/sdb1 rw\n"
        "96 22 65:161 / /media/x rw - vfat /dev/sdaa1 rw\n");
    LinuxDiskAccess access(roots);

    // The highest number is 13, held by mmcblk1, which is not listed itself: the count covers
    // disks, not cards. ScanDevices probes from 1 to one below the count, so a count of 13 would
    // leave disk 13 unprobed.
    EXPECT_EQ(access.CountDiskNames(), 14u);  // the highest sequence number plus one
    PhysicalDeviceList list;
    ScanDevices(access, access.CountDiskNames(), list, {});
    EXPECT_EQ(Texts(list),
              (std::vector<std::string>{"Устройство 11 (64 Мбайт)", "Устройство 12 (300 Мбайт)",
                                        "Устройство 2 (1000 Мбайт)", "Устройство 7 (256 Мбайт)"}));
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].path, roots.dev + "/disk/by-diskseq/11");
    EXPECT_EQ(list.entries[3].path, roots.dev + "/disk/by-diskseq/7");

    // Volumes: the mounted partitions, matched exactly (sdaa1 is not on sda).
    EXPECT_EQ(access.VolumeNames(), (std::vector<std::string>{"/", "/media/my card", "/media/x"}));
    EXPECT_EQ(access.GetVolumeDiskNumber("/media/my card"), 7u);
    EXPECT_EQ(access.GetVolumeDiskNumber("/media/x"), 11u);
    EXPECT_EQ(access.GetVolumeDiskNumber("/"), 1u);
    // A folder that merely contains mount points is not a volume; the mount point has to match in
    // full.
    EXPECT_EQ(access.GetVolumeDiskNumber("/media"), std::nullopt);
}

// In each case sdb claims to be a removable card, but is tied to the system in a different way: by
// a partition's device number, by the whole disk's number, by the source where the number is
// anonymous, by swap, or through stacked devices.
TEST(LinuxDisks, NeverListsADiskHoldingTheSystemWhateverItClaims) {
    const struct {
        const char* what;
        std::string mounts;
        std::string swaps;
    } cases[] = {
        {"root", "22 1 8:17 / / rw - ext4 /dev/sdb1 rw\n", ""},
        {"/usr", "22 1 253:1 / / rw - ext4 /dev/vda1 rw\n23 22 8:18 / /usr rw - ext4 /dev/sdb2 rw\n", ""},
        {"/boot", "23 1 8:16 / /boot rw - vfat /dev/sdb rw\n", ""},
        {"btrfs root", "22 1 0:31 /@ / rw - btrfs /dev/sdb2 rw\n", ""},
        {"swap", "", "/dev/sdb2 partition 1024 0 -2\n"},
        {"root under device-mapper", "22 1 254:0 / / rw - ext4 /dev/mapper/root rw\n", ""},
        {"root under md", "22 1 9:127 / / rw - ext4 /dev/md127 rw\n", ""},
    };
    for (const auto& c : cases) {
        SysTree t;
        t.Add({"sdb", "8:16", 7, 524288, 1, "0", {{"sdb1", "8:17"}, {"sdb2", "8:18"}}});
        t.Add({"sdc", "8:32", 8, 524288, 1, "0"});
        // Root on 254:0 is followed from dm-0 through its slave sdb2 to the disk sdb.
        t.Add({"dm-0", "254:0", 20, 524288, 0, "", {}, {"sdb2"}});
        // This stack is present in every case, yet sdc is hidden only when root lies on md127.
        // Being part of an array is not enough; the system has to be using it.
        t.Add({"md127", "9:127", 21, 524288, 0, "", {}, {"dm-0", "sdc"}});
        LinuxDiskAccess access(t.Roots(c.mounts, "Filename Type Size Used Priority\n" + c.swaps));
        PhysicalDeviceList list;
        ScanDevices(access, access.CountDiskNames(), list, {});
        const bool mdCase = std::string(c.what) == "root under md";
        // md127 sits on dm-0, which sits on sdb2: both cards are the system's then.
        EXPECT_EQ(Texts(list),
                  mdCase ? std::vector<std::string>{} : std::vector<std::string>{"Устройство 8 (256 Мбайт)"})
            << c.what;
        // Nor can the system disk be opened by naming its path.
        const OpenedDisk system = access.OpenDisk(access.DiskPath(7), DiskMode::Probe);
        EXPECT_EQ(system.disk, nullptr) << c.what;
        // The path is well formed and the disk exists, so the failure is NotACard, not the Gone
        // that unknown paths give in the next test.
        EXPECT_EQ(system.failure, OpenFailure::NotACard) << c.what;
    }
}

TEST(LinuxDisks, OpensOnlyPathsOfItsOwnForm) {
    SysTree t;
    t.Add({"sdb", "8:16", 7, 524288, 1, "0"});
    const LinuxRoots roots = t.Roots("");
    LinuxDiskAccess access(roots);
    // No node exists under dev yet, so a probe gets by on sysfs alone, and the geometry checked
    // below comes from the size file.
    DiskHandlePtr probe = access.OpenDisk(roots.dev + "/disk/by-diskseq/7", DiskMode::Probe).disk;
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->CheckMedia());
    const auto g = probe->GetGeometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(SectorCountOf(*g), 524288u);
    EXPECT_TRUE(IsRemovableMedia(*g));
    EXPECT_FALSE(probe->WriteDisk({}));  // a probe cannot write
    probe.reset();

    // The accepted form is the configured dev root, the by-diskseq folder and a number without
    // leading zeros or trailing text. The plain /dev path fails because the root here is the
    // temporary folder, and 8 fails because no disk has that number.
    for (const std::string& path :
         {roots.dev + "/sdb", roots.dev + "/disk/by-diskseq/07", roots.dev + "/disk/by-diskseq/7x",
          roots.dev + "/disk/by-diskseq/", roots.dev + "/disk/by-diskseq/../../sdb7",
          std::string("/dev/disk/by-diskseq/7"), roots.dev + "/disk/by-diskseq/8"}) {
        const OpenedDisk opened = access.OpenDisk(path, DiskMode::Probe);
        EXPECT_EQ(opened.disk, nullptr) << path;
        EXPECT_EQ(opened.failure, OpenFailure::Gone) << path;
    }
    // The prepared node is no block device: opening it for writing is refused.
    t.dir.Write("dev/sdb", "not a disk");
    const OpenedDisk notADisk = access.OpenDisk(roots.dev + "/disk/by-diskseq/7", DiskMode::ReadWrite);
    EXPECT_EQ(notADisk.disk, nullptr);
    EXPECT_EQ(notADisk.failure, OpenFailure::Gone);
}

// Without a number to take the highest of, the count is 0 and not 1, and a scan has nothing to
// probe. A sysfs folder that does not exist gives the same result.
TEST(LinuxDisks, NoSequenceNumbersGiveACountOfZero) {
    SysTree t;
    t.Add({"sdb", "8:16", std::nullopt, 524288, 1, "0"});
    LinuxDiskAccess access(t.Roots(""));
    EXPECT_EQ(access.CountDiskNames(), 0u);
    LinuxDiskAccess none({.sys = t.dir / "absent"});
    EXPECT_EQ(none.CountDiskNames(), 0u);
}

}  // namespace

namespace {

// The reader's name for the list's tool tip: sysfs's SCSI vendor and model, padded as the kernel
// pads them, or an SD card's name; nothing where sysfs has none and no disk service answers.
TEST(LinuxDisks, NamesTheReaderOfEachCardFromSysfs) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zaliv-test-bus", 1);
    SysTree t;
    t.Add({"sdb", "8:16", 7, 524288, 1, "0"});
    t.dir.Write("sys/block/sdb/device/vendor", "Generic \n");
    // Padding at the end and the doubled space inside are both squeezed, which gives "Generic
    // STORAGE DEVICE" together with the vendor.
    t.dir.Write("sys/block/sdb/device/model", "STORAGE  DEVICE \n");
    t.Add({"mmcblk0", "179:0", 9, 524288, 0, "SD"});
    t.dir.Write("sys/block/mmcblk0/device/name", "SD16G\n");
    // This reader has no vendor or model file, and the bus address set above leads nowhere, so the
    // host's disk service cannot supply a name. The card is still listed, with an empty drive.
    t.Add({"sdc", "8:32", 11, 524288, 1, "0"});
    LinuxDiskAccess access(t.Roots(""));
    PhysicalDeviceList list;
    ScanDevices(access, access.CountDiskNames(), list, {});
    std::vector<std::string> drives;
    for (const DeviceEntry& e : list.entries) drives.push_back(e.text + " / " + e.drive);
    EXPECT_EQ(drives, (std::vector<std::string>{"Устройство 11 (256 Мбайт) / ",
                                                "Устройство 7 (256 Мбайт) / Generic STORAGE DEVICE",
                                                "Устройство 9 (256 Мбайт) / SD16G"}));
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
