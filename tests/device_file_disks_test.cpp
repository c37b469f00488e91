// Disks that are image files: written in place, never past their end, volumes as folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/discovery.h"
#include "device/file_disk_access.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(TempFolder::Native(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(FileDisks, WritesInPlaceAndRefusesToPassTheDisksEnd) {
    TempFolder dir;
    FileDisk disk;
    disk.number = 1;
    disk.imagePath = dir.Write("card.img", std::string(2048, '.'));
    disk.geometry = CardGeometry(3);  // 1536 bytes, though the file behind it is larger
    FileDiskAccess access({disk});

    const OpenedDisk absent = access.OpenDisk("\\\\.\\PhysicalDrive2", DiskMode::ReadWrite);
    EXPECT_EQ(absent.disk, nullptr);
    EXPECT_EQ(absent.failure, OpenFailure::Gone);
    DiskHandlePtr h = access.OpenDisk("\\\\.\\PhysicalDrive1", DiskMode::ReadWrite).disk;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(access.OpenDisks(), 1);
    EXPECT_TRUE(h->SeekDisk(0));
    EXPECT_TRUE(h->WriteDisk(Bytes(std::string(1024, 'A'))));
    EXPECT_TRUE(h->WriteDisk(Bytes("TOLM")));                  // part of a sector is accepted
    EXPECT_FALSE(h->WriteDisk(Bytes(std::string(509, 'B'))));  // one byte past the end
    EXPECT_TRUE(h->WriteDisk(Bytes(std::string(508, 'C'))));   // exactly to the end
    EXPECT_FALSE(h->WriteDisk(Bytes("D")));
    h.reset();  // closes
    EXPECT_EQ(access.OpenDisks(), 0);

    EXPECT_EQ(ReadFileBytes(disk.imagePath),
              std::string(1024, 'A') + "TOLM" + std::string(508, 'C') + std::string(512, '.'));
    EXPECT_EQ(access.Calls(),
              (std::vector<std::string>{"open \\\\.\\PhysicalDrive2 rw", "open \\\\.\\PhysicalDrive1 rw",
                                        "seek \\\\.\\PhysicalDrive1 0", "write \\\\.\\PhysicalDrive1 1024",
                                        "write \\\\.\\PhysicalDrive1 4", "write \\\\.\\PhysicalDrive1 509",
                                        "write \\\\.\\PhysicalDrive1 508", "write \\\\.\\PhysicalDrive1 1",
                                        "close \\\\.\\PhysicalDrive1"}));
}

TEST(FileDisks, ProbingNeverOpensTheFileAndCannotWrite) {
    FileDisk disk;
    disk.number = 1;
    disk.imagePath = "/nonexistent/card.img";
    disk.geometry = CardGeometry(2048);
    FileDiskAccess access({disk});
    DiskHandlePtr h = access.OpenDisk("\\\\.\\PhysicalDrive1", DiskMode::Probe).disk;
    ASSERT_NE(h, nullptr);  // discovery works without a file to write to
    EXPECT_TRUE(h->CheckMedia());
    EXPECT_FALSE(h->WriteDisk(Bytes("x")));
    EXPECT_FALSE(h->LockDisk());
    h.reset();
    const OpenedDisk noFile = access.OpenDisk("\\\\.\\PhysicalDrive1", DiskMode::ReadWrite);
    EXPECT_EQ(noFile.disk, nullptr);
    EXPECT_EQ(noFile.failure, OpenFailure::Gone);
}

TEST(FileDisks, VolumesAreFoldersOfTheirDisk) {
    TempFolder dir;
    fs::create_directories(dir.Path() / "empty");
    fs::create_directories(dir.Path() / "one-folder" / "sub");
    FileDisk a;
    a.number = 12;
    a.geometry = CardGeometry(2048);
    a.volumes = {{"F", dir / "one-folder"}, {"E", dir / "empty"}};
    FileDisk b = a;
    b.number = 3;
    b.volumes = {{"G", dir / "missing"}};
    FileDiskAccess access({a, b});

    EXPECT_EQ(access.VolumeNames(), (std::vector<std::string>{"E", "F", "G"}));
    EXPECT_EQ(access.GetVolumeDiskNumber("F"), 12u);
    EXPECT_EQ(access.GetVolumeDiskNumber("G"), 3u);
    EXPECT_EQ(access.GetVolumeDiskNumber("Q"), std::nullopt);
    EXPECT_FALSE(access.VolumeHasEntries("E"));  // an empty root
    EXPECT_TRUE(access.VolumeHasEntries("F"));   // a single empty folder is an entry
    EXPECT_FALSE(access.VolumeHasEntries("G"));  // cannot be read
    access.DismountVolume(12, "F");
    EXPECT_EQ(access.Calls(), std::vector<std::string>{"dismount 12 F"});
}

TEST(FileDisks, FolderOfDiskFilesForTryingWithoutACard) {
    TempFolder dir;
    dir.Write("1.img", std::string(2048 * 512, '\0'));
    dir.Write("10.img", std::string(1024, '\0'));
    dir.Write("2.fixed.img", std::string(2048 * 512, '\0'));
    dir.Write("10.E/readme.txt", "x");
    dir.Write("notes.txt", "not a disk");
    dir.Write("01.img", "leading zero: not a drive number");
    fs::create_directories(dir.Path() / "x.img");

    const std::vector<FileDisk> disks = LoadFileDisks(TempFolder::Utf8(dir.Path()));
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].number, 1u);
    EXPECT_EQ(disks[1].number, 2u);
    EXPECT_EQ(disks[1].geometry.mediaType, FixedMediaType);
    EXPECT_EQ(disks[2].number, 10u);
    EXPECT_EQ(SectorCountOf(disks[2].geometry), 2u);
    ASSERT_EQ(disks[2].volumes.size(), 1u);
    EXPECT_EQ(disks[2].volumes[0].name, "E");

    // Drive 0 is not in the folder, so three names probe drives 1 and 2: drive 10 stays out of reach,
    // as on a machine with those disks.
    FileDiskAccess access(disks);
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "Устройство 1 (1 Мбайт)");
    EXPECT_TRUE(LoadFileDisks(dir / "absent").empty());

    // Read afresh before each scan: disk files put in and taken out are cards come and gone, and an
    // empty one is a reader without a card.
    FolderDiskAccess folder(TempFolder::Utf8(dir.Path()));
    fs::remove(dir.Path() / "1.img");
    dir.Write("0.fixed.img", std::string(512, '\0'));
    dir.Write("3.img", std::string(2048 * 512 * 2, '\0'));
    dir.Write("4.img", "");
    ScanDevices(folder, CountDiskNames(folder), list, {});
    ASSERT_EQ(list.entries.size(), 1u);  // five names: drives 1 to 4 probed
    EXPECT_EQ(list.entries[0].text, "Устройство 3 (2 Мбайт)");
}

}  // namespace
