// The file-backed disks' entries for the writer. A file has no volumes to let go of and nobody to
// keep off it; these entries record what was asked, refuse where a test says so, and flush for real.

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "device/file_disk_access.h"

namespace {

bool Contains(const std::vector<std::uint32_t>& numbers, std::uint32_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

DiskHandlePtr FileDiskAccess::OpenDiskForWriting(const std::string& path, OpenFailure& failure) {
    const std::optional<std::uint32_t> number = DriveNumberOf(path);
    if (number && Contains(disksWithoutRights, *number)) {
        calls_.push_back("open " + path + " rw");
        failure = OpenFailure::NoRights;
        return nullptr;
    }
    DiskHandlePtr disk = OpenDisk(path, DiskMode::ReadWrite);
    failure = disk ? OpenFailure::None : OpenFailure::Other;
    return disk;
}

bool FileDiskAccess::UnmountDiskVolumes(std::uint32_t number) {
    calls_.push_back("unmount " + std::to_string(number));
    return !Contains(busyDisks, number);
}

bool FileDiskAccess::LockDisk(DiskHandle& disk) {
    calls_.push_back("lock " + PathOf(disk));
    return FileOf(disk) != nullptr;
}

bool FileDiskAccess::WriteBehind(DiskHandle& disk) {
    calls_.push_back("writebehind " + PathOf(disk));
    std::FILE* file = FileOf(disk);
    return file && !flushFails && std::fflush(file) == 0;
}

bool FileDiskAccess::FlushDisk(DiskHandle& disk) {
    calls_.push_back("flush " + PathOf(disk));
    std::FILE* file = FileOf(disk);
    if (!file || flushFails || std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(fileno(file)) == 0;
#endif
}

void FileDiskAccess::RereadDisk(DiskHandle& disk) {
    calls_.push_back("reread " + PathOf(disk));
}
