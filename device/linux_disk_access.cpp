#include "device/linux_disk_access.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// sysfs attributes and the kernel's tables are small; anything larger is not what we expect.
constexpr std::size_t MaxTableSize = 4 << 20;

std::string ReadText(const fs::path& path, std::size_t limit = 4096) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Read in small steps: the tables are a few KiB, and the limit only bounds a hostile one.
    std::string text;
    char buffer[4096];
    while (text.size() < limit && in) {
        const std::size_t want = std::min(sizeof buffer, limit - text.size());
        in.read(buffer, static_cast<std::streamsize>(want));
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::optional<std::uint64_t> ReadNumber(const fs::path& path) {
    const std::string text = Trimmed(ReadText(path));
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

const std::string ByDiskseq = "/disk/by-diskseq/";

// Whether a disk of that sequence number is attached, reading the numbers alone: a scan probes every
// number up to the highest, and most of them belong to disks long gone.
bool DiskseqPresent(const std::string& sysRoot, std::uint64_t seq) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sysRoot) / "block", error))
        if (ReadNumber(entry.path() / "diskseq") == seq) return true;
    return false;
}

}  // namespace

std::vector<SysDisk> ReadSysDisks(const std::string& sysRoot) {
    std::vector<SysDisk> disks;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sysRoot) / "block", error)) {
        const fs::path dir = entry.path();
        const auto device = ParseDeviceNumber(ReadText(dir / "dev"));
        if (!device) continue;
        SysDisk disk;
        disk.name = dir.filename().string();
        disk.device = *device;
        disk.diskseq = ReadNumber(dir / "diskseq");
        disk.sectors = ReadNumber(dir / "size").value_or(0);
        disk.removableFlag = ReadNumber(dir / "removable").value_or(0) == 1;
        disk.deviceType = Trimmed(ReadText(dir / "device" / "type"));
        std::error_code e;
        for (const fs::directory_entry& sub : fs::directory_iterator(dir, e)) {
            std::error_code f;
            if (!sub.is_directory(f) || !fs::exists(sub.path() / "partition", f)) continue;
            if (const auto part = ParseDeviceNumber(ReadText(sub.path() / "dev")))
                disk.partitions.push_back({sub.path().filename().string(), *part});
        }
        for (const fs::directory_entry& slave : fs::directory_iterator(dir / "slaves", e))
            disk.slaves.push_back(slave.path().filename().string());
        std::sort(disk.partitions.begin(), disk.partitions.end(),
                  [](const SysDisk::Part& a, const SysDisk::Part& b) { return a.name < b.name; });
        disks.push_back(std::move(disk));
    }
    std::sort(disks.begin(), disks.end(), [](const SysDisk& a, const SysDisk& b) { return a.name < b.name; });
    return disks;
}

bool IsCardDisk(const SysDisk& disk, bool loopDevicesAreCards) {
    if (loopDevicesAreCards && disk.name.rfind("loop", 0) == 0) return true;
    if (IsExcludedDiskName(disk.name) || disk.deviceType == "5") return false;  // SCSI type 5: optical
    return disk.removableFlag || disk.deviceType == "SD" || disk.deviceType == "MMC";
}

namespace {

// The whole disk that a disk or partition name belongs to.
const SysDisk* DiskOfName(const std::vector<SysDisk>& disks, std::string_view name) {
    for (const SysDisk& disk : disks) {
        if (disk.name == name) return &disk;
        for (const SysDisk::Part& part : disk.partitions)
            if (part.name == name) return &disk;
    }
    return nullptr;
}

const SysDisk* DiskOfDevice(const std::vector<SysDisk>& disks, DeviceNumber device) {
    for (const SysDisk& disk : disks) {
        if (disk.device == device) return &disk;
        for (const SysDisk::Part& part : disk.partitions)
            if (part.device == device) return &disk;
    }
    return nullptr;
}

// The disk a mounted file system lies on: by its device number, or, for file systems that have
// none of their own (btrfs), by the name of its source device.
const SysDisk* DiskOfMount(const std::vector<SysDisk>& disks, const MountEntry& mount) {
    if (mount.device.major != 0) return DiskOfDevice(disks, mount.device);
    if (mount.source.rfind("/dev/", 0) != 0) return nullptr;
    std::error_code error;
    const fs::path real = fs::canonical(mount.source, error);
    return DiskOfName(disks, (error ? fs::path(mount.source) : real).filename().string());
}

// The disk a swap entry lies on: a swap partition by its name or device, a swap file by the file
// system that holds it.
const SysDisk* DiskOfSwap(const std::vector<SysDisk>& disks, const std::string& file) {
    if (const SysDisk* disk = DiskOfName(disks, fs::path(file).filename().string())) return disk;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return nullptr;
    const dev_t dev = S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
    return DiskOfDevice(disks, {major(dev), minor(dev)});
}

}  // namespace

std::vector<std::string> SystemDiskNames(const std::vector<SysDisk>& disks,
                                         const std::vector<MountEntry>& mounts,
                                         const std::vector<std::string>& swapFiles) {
    std::vector<const SysDisk*> pending;
    for (const MountEntry& mount : mounts)
        if (IsSystemMountPoint(mount.mountPoint)) pending.push_back(DiskOfMount(disks, mount));
    for (const std::string& file : swapFiles) pending.push_back(DiskOfSwap(disks, file));

    // A system file system on device-mapper or md makes every disk beneath it a system disk too.
    std::set<std::string> names;
    while (!pending.empty()) {
        const SysDisk* disk = pending.back();
        pending.pop_back();
        if (!disk || !names.insert(disk->name).second) continue;
        for (const std::string& slave : disk->slaves) pending.push_back(DiskOfName(disks, slave));
    }
    return {names.begin(), names.end()};
}

struct LinuxDiskAccess::Snapshot {
    std::vector<SysDisk> disks;
    std::vector<MountEntry> mounts;
    std::vector<std::string> system;

    bool IsSystem(const SysDisk& disk) const {
        return std::find(system.begin(), system.end(), disk.name) != system.end();
    }
    const SysDisk* DiskOfSeq(std::uint64_t seq) const {
        for (const SysDisk& disk : disks)
            if (disk.diskseq == seq) return &disk;
        return nullptr;
    }
    // The mount visible at a mount point is the last one made there.
    const MountEntry* MountAt(const std::string& mountPoint) const {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            if (it->mountPoint == mountPoint) return &*it;
        return nullptr;
    }
};

LinuxDiskAccess::Snapshot LinuxDiskAccess::Read() const {
    Snapshot s;
    s.disks = ReadSysDisks(roots_.sys);
    s.mounts = ParseMountInfo(ReadText(roots_.mountTable, MaxTableSize));
    s.system = SystemDiskNames(s.disks, s.mounts, ParseSwaps(ReadText(roots_.swaps, MaxTableSize)));
    return s;
}

class LinuxDiskAccess::Handle : public DiskHandle {
  public:
    ~Handle() override {
        if (fd >= 0) ::close(fd);
    }
    SysDisk disk;
    bool card = false;
    int fd = -1;  // -1 while probing: discovery reads sysfs only
    bool written = false;
    bool unmounted = false;
};

LinuxDiskAccess::LinuxDiskAccess(LinuxRoots roots) : roots_(std::move(roots)) {}

int& LinuxDiskAccess::DescriptorOf(DiskHandle& disk) {
    return static_cast<Handle&>(disk).fd;
}

std::uint32_t LinuxDiskAccess::CountDiskNames() {
    std::uint64_t highest = 0;
    bool any = false;
    countedSeqs_.clear();
    countedUpTo_ = 0;
    for (const SysDisk& disk : ReadSysDisks(roots_.sys)) {
        if (!disk.diskseq) continue;
        highest = std::max(highest, *disk.diskseq);
        countedSeqs_.push_back(*disk.diskseq);
        any = true;
    }
    if (!any || highest >= UINT32_MAX) return 0;
    std::sort(countedSeqs_.begin(), countedSeqs_.end());
    countedUpTo_ = highest + 1;
    return static_cast<std::uint32_t>(highest + 1);
}

std::string LinuxDiskAccess::DiskPath(std::uint32_t number) {
    return roots_.dev + ByDiskseq + std::to_string(number);
}

DiskHandlePtr LinuxDiskAccess::OpenDisk(const std::string& path, DiskMode mode) {
    // A refusal of ours says ENODEV, so that a caller can tell it from the system's own refusal of the
    // device node (no rights, busy), which leaves errno as the open set it.
    const auto refuse = [] {
        errno = ENODEV;
        return nullptr;
    };
    // Only paths of our own form are opened: nothing typed or stored elsewhere can lead to another file.
    const std::string prefix = roots_.dev + ByDiskseq;
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return refuse();
    const auto seq = DriveNumberOf(path);
    if (!seq || path != prefix + std::to_string(*seq)) return refuse();
    if (*seq < countedUpTo_ && !std::binary_search(countedSeqs_.begin(), countedSeqs_.end(), *seq))
        return refuse();

    if (!DiskseqPresent(roots_.sys, *seq)) return refuse();
    const Snapshot s = Read();
    const SysDisk* disk = s.DiskOfSeq(*seq);
    if (!disk || s.IsSystem(*disk)) return refuse();
    if (IsExcludedDiskName(disk->name) && !(roots_.loopDevicesAreCards && disk->name.rfind("loop", 0) == 0))
        return refuse();

    auto handle = std::make_unique<Handle>();
    handle->disk = *disk;
    handle->card = IsCardDisk(*disk, roots_.loopDevicesAreCards);
    if (mode == DiskMode::Probe) return handle;
    // The program writes cards only; no other disk is opened for writing, whatever the path.
    if (!handle->card) return refuse();

    handle->fd = ::open((fs::path(roots_.dev) / disk->name).c_str(), O_RDWR | O_CLOEXEC);
    if (handle->fd < 0) return nullptr;
    // The node must be that very disk, and still carry the same sequence number: a card swapped
    // between the look-up and the open is not written to.
    struct stat st {};
    if (::fstat(handle->fd, &st) != 0 || !S_ISBLK(st.st_mode) ||
        DeviceNumber{major(st.st_rdev), minor(st.st_rdev)} != disk->device)
        return refuse();
    if (ReadNumber(fs::path(roots_.sys) / "block" / disk->name / "diskseq") != seq) return refuse();
    return handle;
}

namespace {

// The size of the disk: the device's own answer once it is open, sysfs's while probing.
std::uint64_t SectorsOf(int fd, std::uint64_t sysfsSectors) {
    if (fd < 0) return sysfsSectors;
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return 0;
    return bytes / 512;
}

}  // namespace

bool LinuxDiskAccess::CheckMedia(DiskHandle& disk) {
    const auto& h = static_cast<Handle&>(disk);
    return SectorsOf(h.fd, h.disk.sectors) > 0;
}

std::optional<DiskGeometry> LinuxDiskAccess::GetGeometry(DiskHandle& disk) {
    const auto& h = static_cast<Handle&>(disk);
    const std::uint64_t sectors = SectorsOf(h.fd, h.disk.sectors);
    if (sectors == 0) return std::nullopt;
    // Only a sector count is known; it is reported as the geometry product. Disks past 2 TiB are
    // reported at the largest count the program can hold rather than wrapped to a small one.
    return DiskGeometry{.cylinders = std::min<std::uint64_t>(sectors, UINT32_MAX),
                        .mediaType = h.card ? RemovableMediaType : FixedMediaType,
                        .tracksPerCylinder = 1,
                        .sectorsPerTrack = 1};
}

std::vector<std::string> LinuxDiskAccess::VolumeNames() {
    const Snapshot s = Read();
    std::vector<std::string> names;
    for (const MountEntry& mount : s.mounts)
        if (DiskOfMount(s.disks, mount) &&
            std::find(names.begin(), names.end(), mount.mountPoint) == names.end())
            names.push_back(mount.mountPoint);
    return names;
}

std::optional<std::uint32_t> LinuxDiskAccess::GetVolumeDiskNumber(const std::string& volume) {
    const Snapshot s = Read();
    const MountEntry* mount = s.MountAt(volume);
    if (!mount) return std::nullopt;
    const SysDisk* disk = DiskOfMount(s.disks, *mount);
    if (!disk || !disk->diskseq || *disk->diskseq > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*disk->diskseq);
}

bool LinuxDiskAccess::VolumeHasEntries(const std::string& volume) {
    std::error_code error;
    const fs::directory_iterator it(volume, error);
    return !error && it != fs::directory_iterator();
}

bool LinuxDiskAccess::SeekDisk(DiskHandle& disk, std::uint32_t offset) {
    const auto& h = static_cast<Handle&>(disk);
    return h.fd >= 0 && ::lseek(h.fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

namespace {

// Unmounts a file system; one that is busy is detached now and let go of once its last user leaves.
void Unmount(const std::string& mountPoint) {
    if (::umount2(mountPoint.c_str(), 0) != 0 && errno == EBUSY)
        (void)::umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace

bool LinuxDiskAccess::WriteDisk(DiskHandle& disk, std::span<const std::uint8_t> bytes) {
    auto& h = static_cast<Handle&>(disk);
    if (h.fd < 0) return false;
    // The kernel refuses writes to a disk with a mounted file system, and the old file system must
    // not outlive the image anyway: before the first write, the card's volumes are let go of (the
    // operator has already agreed to overwrite them). Later volumes are unmounted first.
    if (!h.written && !h.unmounted) {
        h.unmounted = true;
        const Snapshot s = Read();
        for (auto it = s.mounts.rbegin(); it != s.mounts.rend(); ++it) {
            const SysDisk* owner = DiskOfMount(s.disks, *it);
            if (owner && owner->name == h.disk.name) Unmount(it->mountPoint);
        }
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(h.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // 0 or ENOSPC: the disk's end
        done += static_cast<std::size_t>(n);
        h.written = true;
    }
    return true;
}

namespace {

// Asks the kernel to read the disk's partition table again, so that its view of the card matches
// what was written. Refused while a partition is still mounted; nothing depends on it.
void RereadPartitions(int fd) {
    (void)::ioctl(fd, BLKRRPART);
}

}  // namespace

void LinuxDiskAccess::DismountVolume(const std::string& volume) {
    const Snapshot s = Read();
    const MountEntry* mount = s.MountAt(volume);
    if (!mount) return;
    // Only a card's own volumes are let go of, whatever name is passed in.
    const SysDisk* disk = DiskOfMount(s.disks, *mount);
    if (!disk || s.IsSystem(*disk) || !IsCardDisk(*disk, roots_.loopDevicesAreCards)) return;
    const std::string diskName = disk->name;
    Unmount(volume);
    const int fd = ::open((fs::path(roots_.dev) / diskName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        RereadPartitions(fd);
        ::close(fd);
    }
}

void LinuxDiskAccess::CloseDisk(DiskHandlePtr disk) {
    if (!disk) return;
    auto& h = static_cast<Handle&>(*disk);
    // Only a disk that was written has a new partition table to show; rereading it after a mere
    // capacity read would raise device events for nothing.
    if (h.fd >= 0 && h.written) {
        (void)::fsync(h.fd);
        RereadPartitions(h.fd);
    }
    disk.reset();
}

std::unique_ptr<DiskAccess> MakePlatformDiskAccess() {
    return std::make_unique<LinuxDiskAccess>();
}
