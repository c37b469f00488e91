#pragma once
// Disks that are image files: for the tests, and for trying the program without a card. Each disk has
// a drive number, a geometry, a medium or none, and volumes whose roots are ordinary folders. The
// disks are named as Windows names them ("\\.\PhysicalDrive" + N) and counted by the same rule, so
// the logic above runs exactly as on the real platform.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/disk_access.h"

struct FileVolume {
    std::string name;  // what the writer's messages show, a drive letter as on Windows ("E")
    std::string root;  // the folder that stands for the volume's root directory
};

struct FileDisk {
    std::uint32_t number = 0;
    std::string imagePath;  // the file written through; written in place, never past the disk's size
    DiskGeometry geometry;
    bool mediumPresent = true;
    bool openable = true;  // false: the disk is named but does not open (OpenDisk says Gone)
    std::vector<FileVolume> volumes;
    std::string drive = {};  // the reader's vendor and model, as DriveName gives it
};

// A removable card of the given sector count, reported as sectors x 1 x 1.
DiskGeometry CardGeometry(std::uint32_t sectors);

class FileDiskAccess : public DiskAccess {
  public:
    explicit FileDiskAccess(std::vector<FileDisk> disks = {});

    // The attached disks may change at any time, as cards come and go.
    void SetDisks(std::vector<FileDisk> disks) { disks_ = std::move(disks); }
    std::vector<FileDisk>& Disks() { return disks_; }

    // Further device names the system reports beside the disks' own ("C:", "PhysicalDrive"...).
    std::vector<std::string> otherDeviceNames;
    // The device-name list cannot be read (as when it does not fit its buffer).
    bool nameListFails = false;
    // For the writer's tests: disks this user may not open read-write, disks whose volumes cannot be
    // let go of (busy, or not by this user), and a medium that refuses what was written once it is
    // pushed out.
    std::vector<std::uint32_t> disksWithoutRights;
    std::vector<std::uint32_t> busyDisks;
    std::vector<std::uint32_t> disksThatMayNotUnmount;
    bool flushFails = false;
    // For the verification's tests, cards that do not keep what they are given: a counterfeit that holds
    // only its first wrapBytes bytes and puts every byte beyond over them again (0: none); a card that
    // gives the wrong byte (inverted) at flippedByte; and one whose reads fail from failedReadByte on.
    std::uint64_t wrapBytes = 0;
    std::optional<std::uint64_t> flippedByte;
    std::optional<std::uint64_t> failedReadByte;

    // What was done, one line per operation that reaches a disk or a volume, for the tests (read once
    // the work is over):
    // "open PATH probe|rw", "close PATH", "seek PATH OFFSET", "write PATH COUNT", "dismount N NAME",
    // "unmount N", "lock PATH", "writebehind PATH", "flush PATH", "read PATH OFFSET COUNT", "reread PATH".
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    int OpenDisks() const { return openDisks_; }

    std::uint32_t CountDiskNames() override;
    std::string DiskPath(std::uint32_t number) override;
    // Any text is a path as it is: these disks have no other names.
    std::optional<std::string> PathOfDiskName(const std::string& name) override;
    // Opens any disk of the list that is openable: Probe opens no file, ReadWrite the image file of a
    // card only, as the platforms do (NotACard for a fixed disk, Gone when the file cannot be opened,
    // NoRights for disksWithoutRights).
    OpenedDisk OpenDisk(const std::string& path, DiskMode mode) override;
    std::vector<std::string> VolumeNames() override;
    std::optional<std::uint32_t> GetVolumeDiskNumber(const std::string& volume) override;
    bool VolumeHasEntries(const std::string& volume) override;
    // A file under the volume's root folder, links resolved.
    bool VolumeHoldsFile(const std::string& volume, const std::string& path) override;
    // Nothing to let go of; Busy for busyDisks, NotAllowed for disksThatMayNotUnmount.
    UnmountResult UnmountDiskVolumes(std::uint32_t number) override;
    void DismountVolume(std::uint32_t number, const std::string& volume) override;
    std::string DriveName(std::uint32_t number) override;

  private:
    class Handle;
    const FileDisk* DiskOfVolume(const std::string& volume) const;
    void Record(std::string call);

    // Guards what the handles note down, so that cards may be written side by side; a copy of the
    // disks gets a lock of its own.
    struct Lock {
        std::mutex mutex;
        Lock() = default;
        Lock(const Lock&) {}
        Lock& operator=(const Lock&) { return *this; }
    };
    Lock state_;

    std::vector<FileDisk> disks_;
    std::vector<std::string> calls_;
    int openDisks_ = 0;
    std::vector<std::uint32_t> lockedDisks_;  // held by a handle's LockDisk until it is closed
};

// The disks of a folder, for trying the program without a card:
//   N.img        a removable card, drive N, as large as the file (whole sectors); an empty file
//                is a card reader without a card;
//   N.fixed.img  a fixed disk, drive N (never listed);
//   N.X/         a folder standing for volume X of drive N (X a letter, as Windows names volumes).
// Anything else in the folder is ignored. As on Windows, only drives below the number of disks are
// probed, so number them from 0 without gaps (0.fixed.img standing for the system disk).
std::vector<FileDisk> LoadFileDisks(const std::string& folder);

// The disks of such a folder, read afresh before every scan, so that disk files put in or taken out
// come and go as cards do.
class FolderDiskAccess : public FileDiskAccess {
  public:
    explicit FolderDiskAccess(std::string folder);
    std::uint32_t CountDiskNames() override;

  private:
    std::string folder_;
};

// The environment variable that points the programs at such a folder instead of the machine's disks.
inline constexpr const char* DiskFolderVariable = "ZALIV_DISK_FOLDER";

// The file-backed disks of that folder when the variable is set, otherwise the machine's own.
std::unique_ptr<DiskAccess> MakeDiskAccess();
