/*
 * Serves disks out of image files. OpenDisk finds a disk by its path and gives out a Handle, which
 * refers back to its FileDiskAccess and looks its disk up there by number, so the access object
 * must outlive its handles. Handles put their calls, their count and their locks into the owner's
 * state under one mutex. LoadFileDisks builds the disk list from a folder, and FolderDiskAccess
 * builds it anew at each count, before the disks are opened. MakeDiskAccess chooses between such a
 * folder and the platform's disks.
 */
#include "device/file_disk_access.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "device/disk_names.h"
#include "device/windows_path.h"

namespace fs = std::filesystem;

// With one sector to a cylinder any count is held exactly, with no rounding to whole tracks.
DiskGeometry CardGeometry(std::uint32_t sectors) {
    return {
        .cylinders = sectors, .mediaType = RemovableMediaType, .tracksPerCylinder = 1, .sectorsPerTrack = 1};
}

namespace {

bool Contains(const std::vector<std::uint32_t>& numbers, std::uint32_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

// A file has no volumes to let go of and nobody to keep off it: a handle records what was asked,
// refuses where a test says so, writes the file in place and flushes it for real.
class FileDiskAccess::Handle : public DiskHandle {
  public:
    Handle(FileDiskAccess& owner, std::string path, std::uint32_t number, std::FILE* file)
        : owner_(owner), path_(std::move(path)), number_(number), file_(file) {
        const std::lock_guard lock(owner_.state_.mutex);
        ++owner_.openDisks_;
    }
    ~Handle() override {
        owner_.Record("close " + path_);
        if (file_) {
            std::fflush(file_);
            std::fclose(file_);
        }
        // Taken only after Record, which locks the same non-recursive mutex, and after the file is
        // closed, so that the disk is free for another handle only once this one's bytes are
        // handed over.
        const std::lock_guard lock(owner_.state_.mutex);
        // Only the handle that took the lock gives it back; another handle of the same disk closes
        // without touching it.
        if (locked_) std::erase(owner_.lockedDisks_, number_);
        --owner_.openDisks_;
    }

    bool CheckMedia() override {
        const FileDisk* disk = Disk();
        return disk && disk->mediumPresent;
    }

    std::optional<DiskGeometry> GetGeometry() override {
        const FileDisk* disk = Disk();
        if (disk && disk->mediumPresent) return disk->geometry;
        return std::nullopt;
    }

    // Only remembers the position. An offset past the disk's end is accepted here and refused by
    // the next WriteDisk.
    bool SeekDisk(std::uint32_t offset) override {
        owner_.Record("seek " + path_ + ' ' + std::to_string(offset));
        if (!file_) return false;
        position_ = offset;
        return true;
    }

    bool WriteDisk(std::span<const std::uint8_t> bytes) override {
        owner_.Record("write " + path_ + ' ' + std::to_string(bytes.size()));
        if (!file_) return false;
        const FileDisk* disk = Disk();
        if (!disk || !disk->mediumPresent) return false;
        // A disk ends where its geometry says, whatever the size of the file behind it.
        const std::uint64_t size = std::uint64_t{SectorCountOf(disk->geometry)} * 512;
        // Subtracting instead of adding keeps the test from overflowing, and the first half keeps
        // the difference from going below zero. On a disk of 1024 bytes at position 512, 512 bytes
        // fit and 513 are refused before any is written.
        if (position_ > size || bytes.size() > size - position_) return false;
        // A counterfeit card takes every byte, and keeps it over one it already holds.
        for (std::size_t done = 0; done < bytes.size();) {
            // Each run stops at the wrap. With wrapBytes 1024, position 1536 and 1024 bytes, the
            // first run puts 512 bytes at 512 and the second puts the other 512 at 0. Without
            // wrapBytes one run takes everything.
            const std::uint64_t at = owner_.wrapBytes ? position_ % owner_.wrapBytes : position_;
            const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(
                bytes.size() - done, owner_.wrapBytes ? owner_.wrapBytes - at : bytes.size() - done));
            // Reads move the same file position, and a stream opened for update needs a seek
            // between reading and writing.
            if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return false;
            if (std::fwrite(bytes.data() + done, 1, run, file_) != run) return false;
            position_ += run;
            done += run;
        }
        return true;
    }

    // Works from its own offset and leaves position_ alone, so a read does not disturb where the
    // next write goes.
    bool ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        owner_.Record("read " + path_ + ' ' + std::to_string(offset) + ' ' + std::to_string(bytes.size()));
        const FileDisk* disk = Disk();
        if (!file_ || !disk || !disk->mediumPresent || std::fflush(file_) != 0) return false;
        const std::uint64_t size = std::uint64_t{SectorCountOf(disk->geometry)} * 512;
        if (offset > size || bytes.size() > size - offset) return false;
        // A read may end at failedReadByte but not go past it: with 1000, 488 bytes from 512 are
        // read and 512 bytes from there fail.
        if (owner_.failedReadByte && offset + bytes.size() > *owner_.failedReadByte) return false;
        for (std::size_t done = 0; done < bytes.size();) {
            const std::uint64_t at = owner_.wrapBytes ? (offset + done) % owner_.wrapBytes : offset + done;
            const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(
                bytes.size() - done, owner_.wrapBytes ? owner_.wrapBytes - at : bytes.size() - done));
            if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return false;
            if (std::fread(bytes.data() + done, 1, run, file_) != run) return false;
            done += run;
        }
        // Counted from the start of the disk as the caller sees it, before any wrap: with
        // flippedByte 700, a read from 512 inverts bytes[188]. Only the caller's buffer changes;
        // the file keeps its byte.
        if (owner_.flippedByte && *owner_.flippedByte >= offset &&
            *owner_.flippedByte - offset < bytes.size())
            bytes[static_cast<std::size_t>(*owner_.flippedByte - offset)] ^= 0xFF;
        return true;
    }

    // As a disk opened exclusively: a second handle of the same disk is refused while this one holds it.
    bool LockDisk() override {
        owner_.Record("lock " + path_);
        const std::lock_guard lock(owner_.state_.mutex);
        // Looking and adding happen under one hold of the mutex, so two handles cannot both get
        // the disk. A second call on the same handle is refused too, as its number is already in
        // the list.
        if (!file_ || Contains(owner_.lockedDisks_, number_)) return false;
        owner_.lockedDisks_.push_back(number_);
        locked_ = true;
        return true;
    }

    // Hands the stream's buffer to the system without waiting for the storage, which FlushDisk
    // does.
    bool WriteBehind() override {
        owner_.Record("writebehind " + path_);
        return file_ && !owner_.flushFails && std::fflush(file_) == 0;
    }

    bool FlushDisk() override {
        owner_.Record("flush " + path_);
        // The stream's buffer must go to the system first, since the sync below pushes out only
        // what the system already has.
        if (!file_ || owner_.flushFails || std::fflush(file_) != 0) return false;
#ifdef _WIN32
        return _commit(_fileno(file_)) == 0;
#else
        return ::fsync(fileno(file_)) == 0;
#endif
    }

    void RereadDisk() override {
        owner_.Record("reread " + path_);
    }

  private:
    // The disk as the list holds it now: cards may be taken away while a handle is open.
    const FileDisk* Disk() const {
        // The pointer holds only until the list changes, so it is fetched anew in each call and
        // not kept.
        for (const FileDisk& d : owner_.disks_)
            if (d.number == number_) return &d;
        return nullptr;
    }

    FileDiskAccess& owner_;
    std::string path_;
    std::uint32_t number_;
    std::FILE* file_;  // null when opened for probing
    // The byte the next write starts at; 64 bits, though a seek takes 32, so that writes in
    // sequence can go on past 4 GiB.
    std::uint64_t position_ = 0;
    bool locked_ = false;
};

FileDiskAccess::FileDiskAccess(std::vector<FileDisk> disks) : disks_(std::move(disks)) {}

// Locks the mutex itself, so a caller must not hold it already.
void FileDiskAccess::Record(std::string call) {
    const std::lock_guard lock(state_.mutex);
    calls_.push_back(std::move(call));
}

std::uint32_t FileDiskAccess::CountDiskNames() {
    if (nameListFails) return 0;
    // The list as the system would hand it over: NUL-ended names, then an empty one.
    std::string names;
    // The NUL is added as a char, as a string literal would lose it. An empty entry here would end
    // the list early and hide the disks after it.
    for (const std::string& other : otherDeviceNames) names += other + '\0';
    for (const FileDisk& disk : disks_) names += "PhysicalDrive" + std::to_string(disk.number) + '\0';
    names += '\0';
    // A list too long for the buffer gives 0, not a count of the part that fits.
    if (names.size() > DeviceNameListSize) return 0;
    return CountPhysicalDriveNames(names.data(), names.size());
}

std::string FileDiskAccess::DiskPath(std::uint32_t number) {
    return PhysicalDrivePath(number);
}

std::optional<std::string> FileDiskAccess::PathOfDiskName(const std::string& name) {
    return name;
}

OpenedDisk FileDiskAccess::OpenDisk(const std::string& path, DiskMode mode) {
    const bool rw = mode == DiskMode::ReadWrite;
    // Noted before the checks, so that refused opens show in the calls too.
    Record("open " + path + (rw ? " rw" : " probe"));
    const auto disk = std::find_if(disks_.begin(), disks_.end(),
                                   [&](const FileDisk& d) { return PhysicalDrivePath(d.number) == path; });
    if (disk == disks_.end() || !disk->openable) return {nullptr, OpenFailure::Gone};
    std::FILE* file = nullptr;
    // Probing skips the rights and leaves the file null, so a disk this user may not write still
    // shows its geometry. A missing medium is no reason to refuse here; the handle reports it.
    if (rw) {
        // The program writes cards only; a fixed disk is never opened for writing, whatever the path.
        if (!IsRemovableMedia(disk->geometry)) return {nullptr, OpenFailure::NotACard};
        if (Contains(disksWithoutRights, disk->number)) return {nullptr, OpenFailure::NoRights};
        // This mode neither creates nor empties the file: a missing image fails, and bytes not
        // written over stay.
        file = OpenFileUtf8(disk->imagePath, "r+b");
        if (!file) return {nullptr, OpenFailure::Gone};
    }
    return {std::make_unique<Handle>(*this, path, disk->number, file)};
}

// Includes volumes of a disk without a medium, which DiskOfVolume passes over.
std::vector<std::string> FileDiskAccess::VolumeNames() {
    std::vector<std::string> names;
    for (const FileDisk& disk : disks_)
        for (const FileVolume& volume : disk.volumes) names.push_back(volume.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Where two disks have a volume of that name, the first one with a medium is taken.
const FileDisk* FileDiskAccess::DiskOfVolume(const std::string& volume) const {
    for (const FileDisk& disk : disks_)
        for (const FileVolume& v : disk.volumes)
            if (v.name == volume && disk.mediumPresent) return &disk;
    return nullptr;
}

std::optional<std::uint32_t> FileDiskAccess::GetVolumeDiskNumber(const std::string& volume) {
    if (const FileDisk* disk = DiskOfVolume(volume)) return disk->number;
    return std::nullopt;
}

bool FileDiskAccess::VolumeHasEntries(const std::string& volume) {
    const FileDisk* disk = DiskOfVolume(volume);
    if (!disk) return false;
    for (const FileVolume& v : disk->volumes) {
        if (v.name != volume) continue;
        std::error_code error;
        const fs::directory_iterator it(FsPathOfUtf8(v.root), error);
        // An empty folder and one that cannot be read both give false.
        return !error && it != fs::directory_iterator();
    }
    return false;
}

bool FileDiskAccess::VolumeHoldsFile(const std::string& volume, const std::string& path) {
    const FileDisk* disk = DiskOfVolume(volume);
    if (!disk) return false;
    std::error_code error;
    // Resolves links and dots as far as the path exists, so a file not yet made can be placed too.
    const fs::path file = fs::weakly_canonical(FsPathOfUtf8(path), error);
    if (error) return false;
    for (const FileVolume& v : disk->volumes) {
        if (v.name != volume) continue;
        const fs::path root = fs::weakly_canonical(FsPathOfUtf8(v.root), error);
        if (error) return false;
        // Compares whole path parts, not characters: a root "/d/1.E" holds "/d/1.E/a.img" but not
        // "/d/1.EX/a.img". The root itself does not count as a file in it.
        const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        if (r == root.end() && f != file.end()) return true;
    }
    return false;
}

UnmountResult FileDiskAccess::UnmountDiskVolumes(std::uint32_t number) {
    Record("unmount " + std::to_string(number));
    // Wins over Busy for a disk in both lists.
    if (Contains(disksThatMayNotUnmount, number)) return UnmountResult::NotAllowed;
    return Contains(busyDisks, number) ? UnmountResult::Busy : UnmountResult::Unmounted;
}

void FileDiskAccess::DismountVolume(std::uint32_t number, const std::string& volume) {
    Record("dismount " + std::to_string(number) + " " + volume);
}

std::string FileDiskAccess::DriveName(std::uint32_t number) {
    for (const FileDisk& disk : disks_)
        if (disk.number == number) return disk.drive;
    return {};
}

std::vector<FileDisk> LoadFileDisks(const std::string& folder) {
    std::vector<FileDisk> disks;
    // Kept aside until every disk is known, because a folder is listed in no set order and "1.E"
    // may come before "1.img".
    std::vector<std::pair<std::uint32_t, FileVolume>> volumes;
    std::error_code error;
    // A folder that cannot be opened gives no entries, and so no disks.
    for (const fs::directory_entry& entry : fs::directory_iterator(FsPathOfUtf8(folder), error)) {
        const std::string name = Utf8OfFsPath(entry.path().filename());
        // Split at the first dot, so "1.fixed.img" gives "1" and "fixed.img".
        const std::size_t dot = name.find('.');
        if (dot == 0 || dot == std::string::npos) continue;
        const auto number = DriveNumberOf(name.substr(0, dot));
        // The number must be spelled as the program writes it, so "01.img" is left out and cannot
        // stand beside "1.img" as the same drive.
        if (!number || std::to_string(*number) != name.substr(0, dot)) continue;
        const std::string rest = name.substr(dot + 1);
        std::error_code e;
        if (entry.is_regular_file(e) && (rest == "img" || rest == "fixed.img")) {
            const std::uintmax_t bytes = entry.file_size(e);
            if (e) continue;
            // A part sector at the end is dropped: 1300 bytes make 2 sectors. A count past 32 bits
            // is held at the largest value instead of wrapping to a small one.
            const std::uint32_t sectors =
                static_cast<std::uint32_t>(std::min<std::uintmax_t>(bytes / 512, 0xFFFFFFFFu));
            FileDisk disk;
            disk.number = *number;
            disk.imagePath = Utf8OfFsPath(entry.path());
            disk.geometry = CardGeometry(sectors);
            if (rest == "fixed.img") disk.geometry.mediaType = FixedMediaType;
            // A file shorter than one sector counts as no card, just as an empty one does.
            disk.mediumPresent = sectors > 0;
            disks.push_back(std::move(disk));
        } else if (entry.is_directory(e) && !rest.empty()) {
            volumes.push_back({*number, {rest, Utf8OfFsPath(entry.path())}});
        }
    }
    // Copied, not moved, since "1.img" and "1.fixed.img" may both be there and each gets the
    // volume. A volume whose number has no disk is dropped.
    for (auto& [number, volume] : volumes)
        for (FileDisk& disk : disks)
            if (disk.number == number) disk.volumes.push_back(volume);
    std::sort(disks.begin(), disks.end(),
              [](const FileDisk& a, const FileDisk& b) { return a.number < b.number; });
    return disks;
}

// The base is built first, so the folder is read before its name is moved into the member.
FolderDiskAccess::FolderDiskAccess(std::string folder)
    : FileDiskAccess(LoadFileDisks(folder)), folder_(std::move(folder)) {}

std::uint32_t FolderDiskAccess::CountDiskNames() {
    // Replaces the whole list, including changes made through Disks(). Handles still open look
    // their number up in the new one, and find no disk if its file is gone.
    SetDisks(LoadFileDisks(folder_));
    return FileDiskAccess::CountDiskNames();
}

std::unique_ptr<DiskAccess> MakeDiskAccess() {
    if (const std::string folder = PathFromEnvironment(DiskFolderVariable); !folder.empty())
        return std::make_unique<FolderDiskAccess>(folder);
    return MakePlatformDiskAccess();
}
