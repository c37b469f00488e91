// The Linux backend's entries for the writer: the card is written with none of its file systems
// mounted, held by this program alone (O_EXCL keeps the kernel from mounting it, an exclusive flock
// keeps the device manager from probing it), flushed before "Готово", and its partition table read
// afresh afterwards.

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/linux_disk_access.h"
#include "device/writer.h"

namespace {

// The device manager holds a shared lock on a disk while it probes it; a probe set off by the
// unmount is waited for this long before the card counts as taken by someone else.
constexpr auto LockPatience = std::chrono::seconds(2);
constexpr auto LockRetryPause = std::chrono::milliseconds(20);

// Mounts stacked on one another give up one layer per pass; no card has anywhere near this many.
constexpr int MaxUnmountPasses = 64;

}  // namespace

DiskHandlePtr LinuxDiskAccess::OpenDiskForWriting(const std::string& path, OpenFailure& failure) {
    // OpenDisk leaves errno as the open of the device node left it; every other refusal (not a card,
    // a system disk, a path of another form) happens before any call that sets it.
    errno = 0;
    DiskHandlePtr disk = OpenDisk(path, DiskMode::ReadWrite);
    const int error = errno;
    if (disk) {
        failure = OpenFailure::None;
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        failure = OpenFailure::NoRights;
    } else if (error == EBUSY) {
        failure = OpenFailure::Busy;
    } else {
        failure = OpenFailure::Other;
    }
    return disk;
}

bool LinuxDiskAccess::UnmountDiskVolumes(std::uint32_t number) {
    for (int pass = 0; pass < MaxUnmountPasses; ++pass) {
        const std::vector<std::string> mounted = FindCardVolumes(*this, number);
        if (mounted.empty()) return true;
        // The mount table lists a mount after the one it lies on: unmounting from the end frees the
        // inner ones first. A busy file system stays, and then nothing is written: detaching it lazily
        // would leave it alive and writing to the card behind our back.
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
            if (::umount2(it->c_str(), UMOUNT_NOFOLLOW) != 0) return false;
    }
    return false;
}

bool LinuxDiskAccess::LockDisk(DiskHandle& disk) {
    int& fd = DescriptorOf(disk);
    if (fd < 0) return false;
    // The same disk opened again, this time exclusively: the kernel refuses while anything still holds
    // it (a file system in another mount namespace, a partition in use) and lets nothing mount it
    // until it is closed.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int exclusive = ::open(self.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (exclusive < 0) return false;
    struct stat was {
    }, now{};
    if (::fstat(fd, &was) != 0 || ::fstat(exclusive, &now) != 0 || !S_ISBLK(now.st_mode) ||
        now.st_rdev != was.st_rdev) {
        ::close(exclusive);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + LockPatience;
    while (::flock(exclusive, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(exclusive);
            return false;
        }
        std::this_thread::sleep_for(LockRetryPause);
    }
    // The exclusive open takes the place of the first; the lock lives as long as the handle.
    if (::dup3(exclusive, fd, O_CLOEXEC) < 0) {
        ::close(exclusive);
        return false;
    }
    ::close(exclusive);
    return true;
}

bool LinuxDiskAccess::WriteBehind(DiskHandle& disk) {
    const int fd = DescriptorOf(disk);
    if (fd < 0) return false;
    const off_t written = ::lseek(fd, 0, SEEK_CUR);
    if (written < 0) return false;
    // Unlike a flush, this asks for no cache flush of the device and does not stop the writing while
    // the previous stretch goes out, so the card is written about as fast as a single flush at the
    // end would have it. Errors of the earlier writes are reported by the wait.
    return ::sync_file_range(fd, 0, written, SYNC_FILE_RANGE_WAIT_BEFORE) == 0 &&
           ::sync_file_range(fd, 0, written, SYNC_FILE_RANGE_WRITE) == 0;
}

bool LinuxDiskAccess::FlushDisk(DiskHandle& disk) {
    const int fd = DescriptorOf(disk);
    if (fd < 0) return false;
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void LinuxDiskAccess::RereadDisk(DiskHandle& disk) {
    const int fd = DescriptorOf(disk);
    // Disks without a partition table of their own (a loop device without partition scanning) refuse;
    // their contents are read afresh on the next open anyway.
    if (fd >= 0) (void)::ioctl(fd, BLKRRPART);
}
