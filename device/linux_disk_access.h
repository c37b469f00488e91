#pragma once
// The Linux backend: disks from sysfs, the kernel's disk sequence numbers as drive numbers, volumes
// from the mount table. Discovery reads sysfs only, so the list fills for a user who may not open the
// disks; only choosing a card and writing open the device.
//
// A drive number N is the disk's diskseq, which the kernel never gives twice until reboot: a card
// pulled and another put in gets a new number, so the old card's entry never names the new one.
// Its path is DEV/disk/by-diskseq/N; OpenDisk finds the disk through sysfs itself and does not rely
// on the device manager having made the link.
//
// Writing: the kernel refuses writes to a disk whose file system is mounted, so the first WriteDisk
// on a card opened here unmounts the card's own mounted volumes (the writer has asked the operator
// before it opened the card); DismountVolume afterwards finds nothing left to do. Unmounting needs the
// right to do so (root); a user without it is served by the system's disk service instead (see
// OpenDisk), which unmounts the card when the handle takes it. The card is written with
// none of its file systems mounted, held by this program alone (O_EXCL keeps the kernel from mounting
// it, an exclusive flock keeps the device manager from probing it), flushed before "Готово", and its
// partition table read afresh afterwards.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "device/disk_access.h"
#include "device/linux_tables.h"

struct LinuxRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string mountTable = "/proc/self/mountinfo";
    std::string swaps = "/proc/swaps";
    // Loop devices count as cards: for trying the writer on a file attached with losetup.
    bool loopDevicesAreCards = false;
};

// What sysfs says of one whole disk.
struct SysDisk {
    struct Part {
        std::string name;
        DeviceNumber device;
    };
    std::string name;  // kernel name, "sdb", "mmcblk0"
    DeviceNumber device;
    std::optional<std::uint64_t> diskseq;
    std::uint64_t sectors = 0;  // 512-byte units, as sysfs counts them
    bool removableFlag = false;
    std::string deviceType;  // device/type: "SD", "MMC", a SCSI type number...
    std::vector<Part> partitions;
    std::vector<std::string> slaves;  // what a device-mapper or md disk is built on
};

// The disks under SYS/block, each with its partitions. Unreadable entries are left out.
std::vector<SysDisk> ReadSysDisks(const std::string& sysRoot);

// A card: removable by its flag, or an SD or MMC card (readers built into laptops often do not set
// the flag). Loop devices only with loopDevicesAreCards.
bool IsCardDisk(const SysDisk& disk, bool loopDevicesAreCards);

// The names of the disks that hold a mount of /, /usr or /boot, or a swap area, directly or under
// device-mapper or md. A swap file counts for the disk of the file system it lies on.
std::vector<std::string> SystemDiskNames(const std::vector<SysDisk>& disks,
                                         const std::vector<MountEntry>& mounts,
                                         const std::vector<std::string>& swapFiles);

// Takes the exclusive flock of an open disk, which the device manager honours: it probes a disk
// under a shared lock, so a probe set off by an unmount is waited for a moment. False when another
// holder keeps it.
bool HoldDiskLock(int fd);

// An open disk. Every operation goes through the descriptor, which the handle owns and closes,
// whoever opened it: LinuxDiskAccess::OpenDisk, or the system's disk service handing one over.
class LinuxDiskHandle : public DiskHandle {
  public:
    // fd: a descriptor of a whole disk opened read-write, taken over. card: the geometry reports
    // removable media. beforeFirstWrite: run once, right before the first byte is written (OpenDisk lets
    // go of the card's mounted volumes there); none where nobody asks for it.
    LinuxDiskHandle(int fd, bool card, std::function<void()> beforeFirstWrite = {});
    // A disk that was written is flushed and its partition table read afresh before it is closed;
    // rereading it after a mere capacity read would raise device events for nothing.
    ~LinuxDiskHandle() override;

    bool CheckMedia() override;
    std::optional<DiskGeometry> GetGeometry() override;
    bool SeekDisk(std::uint32_t offset) override;
    bool WriteDisk(std::span<const std::uint8_t> bytes) override;
    // One writev for the whole run: the same bytes in the same order with a fraction of the calls.
    bool WritePieces(std::span<const std::span<const std::uint8_t>> pieces) override;
    bool LockDisk() override;
    bool WriteBehind() override;
    bool FlushDisk() override;
    // O_DIRECT reads into aligned memory: the disk's page cache, which another holder of the disk keeps
    // alive, is never consulted.
    bool ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    void RereadDisk() override;

  private:
    int fd_;
    // The same disk opened again for direct reads, once the first is asked for; fd_ itself where it
    // cannot be opened again.
    int directFd_ = -1;
    bool card_;
    std::function<void()> beforeFirstWrite_;
    bool written_ = false;
    // Where the last write-behind and the one before it started the writing out (byte offsets).
    off_t started_ = 0;
    off_t startedBefore_ = 0;
};

class LinuxDiskAccess : public DiskAccess {
  public:
    explicit LinuxDiskAccess(LinuxRoots roots = {});

    std::uint32_t CountDiskNames() override;
    std::string DiskPath(std::uint32_t number) override;
    std::optional<std::string> PathOfDiskName(const std::string& name) override;
    // Probe reads sysfs only; ReadWrite opens a card, and only a card. Refuses with Gone a path not of
    // its form or a disk that is not there, with NotACard a disk that is no card or is the system's
    // own, and otherwise says what the open said (NoRights without the rights, Busy while another
    // holds the disk exclusively).
    //
    // Which way a card is opened for writing is decided here alone. Root opens the device node itself.
    // Anyone else, and root whom the node refuses (a confining policy), goes through the system's disk
    // service when it answers on the system bus (see linux_udisks.h): it unmounts the card and hands
    // over the card opened exclusively once polkit agrees, so that neither root nor any group is
    // needed. Without the service the node is opened directly, which serves a user who has the rights
    // to an unmounted card; where that fails too, the refusal's line says what would help.
    OpenedDisk OpenDisk(const std::string& path, DiskMode mode) override;
    std::vector<std::string> VolumeNames() override;
    std::optional<std::uint32_t> GetVolumeDiskNumber(const std::string& volume) override;
    bool VolumeHasEntries(const std::string& volume) override;
    bool VolumeHoldsFile(const std::string& volume, const std::string& path) override;
    UnmountResult UnmountDiskVolumes(std::uint32_t number) override;
    void DismountVolume(std::uint32_t number, const std::string& volume) override;
    // sysfs's vendor and model (a USB reader) or card name (an SD or MMC slot); where sysfs has none,
    // udisks2's, when it answers.
    std::string DriveName(std::uint32_t number) override;

    // Called with a line in the operator's words each time OpenDisk chose a way to a card for
    // writing (the command line's --verbose shows it).
    void ReportRoutes(std::function<void(const std::string&)> report) { reportRoute_ = std::move(report); }

  private:
    // Whether the card of that drive number was last opened through the disk service: its volumes
    // are the service's to unmount, when the handle takes the card.
    bool ServedByDiskService(std::uint32_t number) const;

    LinuxRoots roots_;
    std::function<void(const std::string&)> reportRoute_;
    std::vector<std::uint64_t> servedSeqs_;
    // The drive numbers the last count found, and the count. A scan probes every number below it,
    // and disk sequence numbers run into thousands on a machine that has attached many loop devices;
    // the kernel never hands out a number below the count later, so a number the count did not find
    // is refused without reading sysfs and the mount table again.
    std::vector<std::uint64_t> countedSeqs_;
    std::uint64_t countedUpTo_ = 0;
};
