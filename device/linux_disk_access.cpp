#include "device/linux_disk_access.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include "device/linux_udisks.h"
#include "device/writer.h"

namespace fs = std::filesystem;

namespace {

// Direct reads want memory, offsets and lengths aligned to the disk's logical block; 4096 covers
// every block size a card reports.
constexpr std::size_t DirectAlignment = 4096;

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

// A name as sysfs pads it: runs of blanks and line ends become one blank, none at the ends; bytes
// outside printable ASCII are left out.
std::string Collapsed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else if (c > ' ' && c < 0x7F) {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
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

namespace {

// The device manager holds a shared lock on a disk while it probes it; a probe set off by the
// unmount is waited for this long before the card counts as taken by someone else.
constexpr auto LockPatience = std::chrono::seconds(2);
constexpr auto LockRetryPause = std::chrono::milliseconds(20);

// Mounts stacked on one another give up one layer per pass; no card has anywhere near this many.
constexpr int MaxUnmountPasses = 64;

// The disks, the mount table and the system's disks, read together.
struct Snapshot {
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

Snapshot ReadSnapshot(const LinuxRoots& roots) {
    Snapshot s;
    s.disks = ReadSysDisks(roots.sys);
    s.mounts = ParseMountInfo(ReadText(roots.mountTable, MaxTableSize));
    s.system = SystemDiskNames(s.disks, s.mounts, ParseSwaps(ReadText(roots.swaps, MaxTableSize)));
    return s;
}

// Whether the file system visible at the mount point is the one on that device: a file system
// mounted over it, or in its place since the mount table was read, is another's.
bool MountedThere(const std::string& mountPoint, DeviceNumber device) {
    struct stat st {};
    return ::lstat(mountPoint.c_str(), &st) == 0 &&
           DeviceNumber{major(st.st_dev), minor(st.st_dev)} == device;
}

// The one way this backend unmounts: only file systems whose device, by its number in the mount table,
// is the disk itself or one of its partitions, each checked again at its mount point right before it
// goes, so that no other disk's file system is ever touched whatever is mounted where meanwhile; and
// never lazily, so that a file system still in use stays mounted and nothing writes the card behind
// the program's back. Later mounts go first (a mount lies on those before it). A file system that has
// no device of its own (number 0:N) is never taken for the disk's. Returns Unmounted when none of the
// disk's file systems is mounted any more.
UnmountResult UnmountFileSystemsOf(const LinuxRoots& roots, DeviceNumber diskDevice) {
    for (int pass = 0; pass < MaxUnmountPasses; ++pass) {
        const Snapshot s = ReadSnapshot(roots);
        const SysDisk* disk = DiskOfDevice(s.disks, diskDevice);
        if (!disk) return UnmountResult::Unmounted;  // gone: nothing of it is mounted
        bool any = false;
        for (auto it = s.mounts.rbegin(); it != s.mounts.rend(); ++it) {
            if (it->device.major == 0 || DiskOfDevice(s.disks, it->device) != disk) continue;
            any = true;
            if (!MountedThere(it->mountPoint, it->device)) return UnmountResult::Busy;
            if (::umount2(it->mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0)
                return errno == EPERM ? UnmountResult::NotAllowed : UnmountResult::Busy;
        }
        if (!any) return UnmountResult::Unmounted;
    }
    return UnmountResult::Busy;
}

// Asks the kernel to read the disk's partition table again, so that its view of the card matches
// what was written. Refused while a partition is still mounted, and by disks without a partition
// table of their own (a loop device without partition scanning), whose contents are read afresh on
// the next open anyway; nothing depends on it.
void RereadPartitions(int fd) {
    (void)::ioctl(fd, BLKRRPART);
}

// Only a sector count is known; it is reported as the geometry product. Disks past 2 TiB are reported
// at the largest count the program can hold rather than wrapped to a small one.
std::optional<DiskGeometry> GeometryOf(std::uint64_t sectors, bool card) {
    if (sectors == 0) return std::nullopt;
    return DiskGeometry{.cylinders = std::min<std::uint64_t>(sectors, UINT32_MAX),
                        .mediaType = card ? RemovableMediaType : FixedMediaType,
                        .tracksPerCylinder = 1,
                        .sectorsPerTrack = 1};
}

// A disk opened for probing: what sysfs said of it, and nothing to write through. Discovery reads
// sysfs only, so the list fills for a user who may not open the disks.
class ProbeHandle : public DiskHandle {
  public:
    ProbeHandle(std::uint64_t sectors, bool card) : sectors_(sectors), card_(card) {}
    bool CheckMedia() override { return sectors_ > 0; }
    std::optional<DiskGeometry> GetGeometry() override { return GeometryOf(sectors_, card_); }
    bool SeekDisk(std::uint32_t) override { return false; }
    bool WriteDisk(std::span<const std::uint8_t>) override { return false; }
    bool LockDisk() override { return false; }
    bool WriteBehind() override { return false; }
    bool FlushDisk() override { return false; }
    bool ReadDisk(std::uint64_t, std::span<std::uint8_t>) override { return false; }
    void RereadDisk() override {}

  private:
    std::uint64_t sectors_;
    bool card_;
};

// The system refused this user the device node (a write-protected card gives EROFS instead).
bool RefusedToUser(int error) {
    return error == EACCES || error == EPERM;
}

OpenFailure FailureOfOpen(int error) {
    if (RefusedToUser(error) || error == EROFS) return OpenFailure::NoRights;
    if (error == EBUSY) return OpenFailure::Busy;
    return OpenFailure::Gone;
}

// Tries again for LockPatience while an attempt fails with busy (or is interrupted); true once one
// succeeds.
template <typename Attempt>
bool Patiently(Attempt attempt, int busy) {
    const auto deadline = std::chrono::steady_clock::now() + LockPatience;
    while (!attempt()) {
        if ((errno != busy && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(LockRetryPause);
    }
    return true;
}

// The same disk opened again, exclusively. A holder that lets go by itself is waited for as long as the
// lock is: a copy of the card's mount that another mount namespace is letting go of, or a program that
// held the disk open exclusively for a moment right after the unmount.
int OpenExclusively(const std::string& path) {
    int fd = -1;
    Patiently([&] { return (fd = ::open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC)) >= 0; }, EBUSY);
    return fd;
}

}  // namespace

bool HoldDiskLock(int fd) {
    return Patiently([fd] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, EWOULDBLOCK);
}

LinuxDiskHandle::LinuxDiskHandle(int fd, bool card, std::function<void()> beforeFirstWrite)
    : fd_(fd), card_(card), beforeFirstWrite_(std::move(beforeFirstWrite)) {}

LinuxDiskHandle::~LinuxDiskHandle() {
    if (fd_ < 0) return;
    if (written_) {
        (void)::fsync(fd_);
        RereadPartitions(fd_);
    }
    if (directFd_ >= 0 && directFd_ != fd_) ::close(directFd_);
    ::close(fd_);
}

bool LinuxDiskHandle::CheckMedia() {
    return GetGeometry().has_value();
}

std::optional<DiskGeometry> LinuxDiskHandle::GetGeometry() {
    std::uint64_t bytes = 0;
    if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return std::nullopt;
    return GeometryOf(bytes / 512, card_);
}

bool LinuxDiskHandle::SeekDisk(std::uint32_t offset) {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool LinuxDiskHandle::WriteDisk(std::span<const std::uint8_t> bytes) {
    // The kernel refuses writes to a disk with a mounted file system, and the old file system must
    // not outlive the image anyway: before the first write, the card's volumes are let go of (the
    // operator has already agreed to overwrite them).
    if (beforeFirstWrite_) std::exchange(beforeFirstWrite_, {})();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // 0 or ENOSPC: the disk's end
        done += static_cast<std::size_t>(n);
        written_ = true;
    }
    return true;
}

bool LinuxDiskHandle::WritePieces(std::span<const std::span<const std::uint8_t>> pieces) {
    if (beforeFirstWrite_) std::exchange(beforeFirstWrite_, {})();
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const std::span<const std::uint8_t> piece : pieces)
        if (!piece.empty()) vectors.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
    // What a short write left over goes again, from where it stopped.
    for (std::size_t first = 0; first < vectors.size();) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd_, vectors.data() + first, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // 0 or ENOSPC: the disk's end
        written_ = true;
        while (first < vectors.size() && static_cast<std::size_t>(n) >= vectors[first].iov_len)
            n -= static_cast<ssize_t>(vectors[first++].iov_len);
        if (first < vectors.size() && n > 0) {
            vectors[first].iov_base = static_cast<std::uint8_t*>(vectors[first].iov_base) + n;
            vectors[first].iov_len -= static_cast<std::size_t>(n);
        }
    }
    return true;
}

bool LinuxDiskHandle::LockDisk() {
    // The same disk opened again, this time exclusively: the kernel refuses while anything still holds
    // it (a file system in another mount namespace, a partition in use) and lets nothing mount it
    // until it is closed.
    const int exclusive = OpenExclusively("/proc/self/fd/" + std::to_string(fd_));
    if (exclusive < 0) return false;
    struct stat was {
    }, now{};
    if (::fstat(fd_, &was) != 0 || ::fstat(exclusive, &now) != 0 || !S_ISBLK(now.st_mode) ||
        now.st_rdev != was.st_rdev) {
        ::close(exclusive);
        return false;
    }
    if (!HoldDiskLock(exclusive)) {
        ::close(exclusive);
        return false;
    }
    // The exclusive open takes the place of the first; the lock lives as long as the handle.
    if (::dup3(exclusive, fd_, O_CLOEXEC) < 0) {
        ::close(exclusive);
        return false;
    }
    ::close(exclusive);
    return true;
}

bool LinuxDiskHandle::WriteBehind() {
    const off_t written = ::lseek(fd_, 0, SEEK_CUR);
    if (written < 0) return false;
    // Unlike a flush, this asks for no cache flush of the device and does not stop the writing while
    // the stretch just written goes out: it waits only for the stretch the call before last started,
    // so that the device always has the next one queued, and the data never lags more than two
    // stretches behind the bar. Errors of the earlier writes are reported by the wait.
    // (A length of 0 would mean the whole disk to the system: those calls are left out.)
    const bool ok = (startedBefore_ == 0 ||
                     ::sync_file_range(fd_, 0, startedBefore_, SYNC_FILE_RANGE_WAIT_BEFORE) == 0) &&
                    (written == started_ ||
                     ::sync_file_range(fd_, started_, written - started_, SYNC_FILE_RANGE_WRITE) == 0);
    startedBefore_ = started_;
    started_ = written;
    return ok;
}

bool LinuxDiskHandle::FlushDisk() {
    int result;
    do {
        result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool LinuxDiskHandle::ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    // A descriptor of its own, so that the writing one keeps its position and its lock: opened through
    // the first, it is the same disk whatever its node is called now.
    if (directFd_ < 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        directFd_ = ::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        // A descriptor the system's disk service handed over cannot be opened again by a user without
        // rights to the node; its own reads then bypass the cache, the writing being over by now.
        if (directFd_ < 0) {
            const int flags = ::fcntl(fd_, F_GETFL);
            if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0) return false;
            directFd_ = fd_;
        }
    }
    int blockBytes = 512;
    if (::ioctl(directFd_, BLKSSZGET, &blockBytes) != 0 || blockBytes <= 0 ||
        DirectAlignment % blockBytes != 0)
        blockBytes = DirectAlignment;
    const auto block = static_cast<std::uint64_t>(blockBytes);
    // Whole blocks into aligned memory: straight into the caller's buffer where it allows, otherwise
    // through a buffer of the handle's own that covers the blocks around the bytes asked for.
    const bool direct = reinterpret_cast<std::uintptr_t>(bytes.data()) % DirectAlignment == 0 &&
                        offset % block == 0 && bytes.size() % block == 0;
    const std::uint64_t first = offset / block * block;
    const std::uint64_t end = (offset + bytes.size() + block - 1) / block * block;
    std::uint8_t* target = bytes.data();
    std::unique_ptr<std::uint8_t, decltype(&std::free)> bounce(nullptr, &std::free);
    if (!direct) {
        // aligned_alloc wants a size that is a whole number of alignments.
        const std::size_t bounceBytes =
            (end - first + DirectAlignment - 1) / DirectAlignment * DirectAlignment;
        bounce.reset(static_cast<std::uint8_t*>(std::aligned_alloc(DirectAlignment, bounceBytes)));
        if (!bounce) return false;
        target = bounce.get();
    }
    const std::size_t length = static_cast<std::size_t>(end - first);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(directFd_, target + done, length - done, static_cast<off_t>(first + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    if (!direct) std::memcpy(bytes.data(), target + (offset - first), bytes.size());
    return true;
}

void LinuxDiskHandle::RereadDisk() {
    RereadPartitions(fd_);
}

LinuxDiskAccess::LinuxDiskAccess(LinuxRoots roots) : roots_(std::move(roots)) {}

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

std::optional<std::string> LinuxDiskAccess::PathOfDiskName(const std::string& name) {
    // A device node is named by its disk's sequence number, as the list names cards.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return name;
    const fs::path sys = fs::path(roots_.sys) / "dev" / "block" /
                         (std::to_string(major(st.st_rdev)) + ':' + std::to_string(minor(st.st_rdev)));
    std::error_code error;
    if (fs::exists(sys / "partition", error)) return std::nullopt;
    const auto seq = ReadNumber(sys / "diskseq");
    if (seq && *seq <= UINT32_MAX) return DiskPath(static_cast<std::uint32_t>(*seq));
    return name;
}

OpenedDisk LinuxDiskAccess::OpenDisk(const std::string& path, DiskMode mode) {
    const auto refuse = [](OpenFailure why) { return OpenedDisk{nullptr, why}; };
    // Only paths of our own form are opened: nothing typed or stored elsewhere can lead to another file.
    const std::string prefix = roots_.dev + ByDiskseq;
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return refuse(OpenFailure::Gone);
    const auto seq = DriveNumberOf(path);
    if (!seq || path != prefix + std::to_string(*seq)) return refuse(OpenFailure::Gone);
    if (*seq < countedUpTo_ && !std::binary_search(countedSeqs_.begin(), countedSeqs_.end(), *seq))
        return refuse(OpenFailure::Gone);

    if (!DiskseqPresent(roots_.sys, *seq)) return refuse(OpenFailure::Gone);
    const Snapshot s = ReadSnapshot(roots_);
    const SysDisk* disk = s.DiskOfSeq(*seq);
    if (!disk) return refuse(OpenFailure::Gone);
    if (s.IsSystem(*disk)) return refuse(OpenFailure::NotACard);
    if (IsExcludedDiskName(disk->name) && !(roots_.loopDevicesAreCards && disk->name.rfind("loop", 0) == 0))
        return refuse(OpenFailure::NotACard);

    const bool card = IsCardDisk(*disk, roots_.loopDevicesAreCards);
    if (mode == DiskMode::Probe) return {std::make_unique<ProbeHandle>(disk->sectors, card)};
    // The program writes cards only; no other disk is opened for writing, whatever the path.
    if (!card) return refuse(OpenFailure::NotACard);

    const std::string node = (fs::path(roots_.dev) / disk->name).string();
    const auto report = [this](const std::string& line) {
        if (reportRoute_) reportRoute_(line);
    };
    const bool root = ::geteuid() == 0;
    int fd = root ? ::open(node.c_str(), O_RDWR | O_CLOEXEC) : -1;
    int openError = fd < 0 ? errno : 0;
    if (root && fd < 0 && !RefusedToUser(openError)) return refuse(FailureOfOpen(openError));
    servedSeqs_.erase(std::remove(servedSeqs_.begin(), servedSeqs_.end(), *seq), servedSeqs_.end());
    if (fd < 0) {
        // Not root, or root refused the node: the system's disk service, when it answers.
        const UdisksError service = CheckUdisks();
        if (!service.Failed()) {
            report("Карта " + node + " открывается через службу дисков udisks2 (права дает polkit)");
            const fs::path seqFile = fs::path(roots_.sys) / "block" / disk->name / "diskseq";
            OpenedDisk opened = OpenUdisksDisk(disk->device, disk->sectors,
                                               [seqFile, seq = *seq] { return ReadNumber(seqFile) == seq; });
            if (opened.disk) servedSeqs_.push_back(*seq);
            return opened;
        }
        if (!root) {
            fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
            openError = errno;
        }
        if (fd < 0)
            return {nullptr, FailureOfOpen(openError),
                    RefusedToUser(openError) ? NoWayToCardLine(service) : ""};
    }
    report("Карта " + node + " открывается напрямую");
    auto handle = std::make_unique<LinuxDiskHandle>(
        fd, card, [roots = roots_, device = disk->device] { (void)UnmountFileSystemsOf(roots, device); });
    // The node must be that very disk, and still carry the same sequence number: a card swapped
    // between the look-up and the open is not written to.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) ||
        DeviceNumber{major(st.st_rdev), minor(st.st_rdev)} != disk->device)
        return refuse(OpenFailure::Gone);
    if (ReadNumber(fs::path(roots_.sys) / "block" / disk->name / "diskseq") != seq)
        return refuse(OpenFailure::Gone);
    return {std::move(handle)};
}

std::vector<std::string> LinuxDiskAccess::VolumeNames() {
    const Snapshot s = ReadSnapshot(roots_);
    std::vector<std::string> names;
    for (const MountEntry& mount : s.mounts)
        if (DiskOfMount(s.disks, mount) &&
            std::find(names.begin(), names.end(), mount.mountPoint) == names.end())
            names.push_back(mount.mountPoint);
    return names;
}

std::optional<std::uint32_t> LinuxDiskAccess::GetVolumeDiskNumber(const std::string& volume) {
    const Snapshot s = ReadSnapshot(roots_);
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

bool LinuxDiskAccess::VolumeHoldsFile(const std::string& volume, const std::string& path) {
    struct stat file {
    }, root{};
    if (::stat(path.c_str(), &file) != 0) return false;
    // The file system of the mount table's entry, or whatever answers at the mount point now.
    const Snapshot s = ReadSnapshot(roots_);
    const MountEntry* mount = s.MountAt(volume);
    const DeviceNumber fileDevice{major(file.st_dev), minor(file.st_dev)};
    if (mount && mount->device == fileDevice) return true;
    return ::stat(volume.c_str(), &root) == 0 && root.st_dev == file.st_dev;
}

bool LinuxDiskAccess::ServedByDiskService(std::uint32_t number) const {
    return std::find(servedSeqs_.begin(), servedSeqs_.end(), number) != servedSeqs_.end();
}

UnmountResult LinuxDiskAccess::UnmountDiskVolumes(std::uint32_t number) {
    // The disk service unmounts the volumes of a card it serves when the card's handle takes it, right
    // after this; this user could not unmount them here.
    if (ServedByDiskService(number)) return UnmountResult::Unmounted;
    const Snapshot s = ReadSnapshot(roots_);
    const SysDisk* disk = s.DiskOfSeq(number);
    if (!disk) return UnmountResult::Unmounted;
    return UnmountFileSystemsOf(roots_, disk->device);
}

void LinuxDiskAccess::DismountVolume(std::uint32_t number, const std::string& volume) {
    // The card is named by its number, never by the volume's name: whatever is mounted under that
    // name by now is left alone unless it lies on the card.
    (void)volume;
    const Snapshot s = ReadSnapshot(roots_);
    const SysDisk* disk = s.DiskOfSeq(number);
    if (!disk || s.IsSystem(*disk)) return;
    (void)UnmountFileSystemsOf(roots_, disk->device);
    const int fd = ::open((fs::path(roots_.dev) / disk->name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        RereadPartitions(fd);
        ::close(fd);
    }
}

std::string LinuxDiskAccess::DriveName(std::uint32_t number) {
    const std::vector<SysDisk> disks = ReadSysDisks(roots_.sys);
    const auto disk =
        std::find_if(disks.begin(), disks.end(), [&](const SysDisk& d) { return d.diskseq == number; });
    if (disk == disks.end()) return {};
    const fs::path device = fs::path(roots_.sys) / "block" / disk->name / "device";
    std::string name;
    for (const char* part : {"vendor", "model", "name"}) {
        const std::string text = Collapsed(ReadText(device / part, 256));
        if (!text.empty()) name += (name.empty() ? "" : " ") + text;
    }
    if (!name.empty()) return name;
    UdisksError error;
    if (const std::optional<UdisksCard> card = FindUdisksCard(disk->device, error))
        return Collapsed(card->vendor + " " + card->model);
    return {};
}

std::unique_ptr<DiskAccess> MakePlatformDiskAccess() {
    return std::make_unique<LinuxDiskAccess>();
}
