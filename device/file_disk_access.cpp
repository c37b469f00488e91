#include "device/file_disk_access.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "device/disk_names.h"
#include "device/windows_path.h"

namespace fs = std::filesystem;

DiskGeometry CardGeometry(std::uint32_t sectors) {
    return {
        .cylinders = sectors, .mediaType = RemovableMediaType, .tracksPerCylinder = 1, .sectorsPerTrack = 1};
}

class FileDiskAccess::Handle : public DiskHandle {
  public:
    Handle(FileDiskAccess& owner, std::string path, std::uint32_t number, std::FILE* file)
        : owner_(owner), path_(std::move(path)), number_(number), file_(file) {
        ++owner_.openDisks_;
    }
    ~Handle() override {
        if (file_) std::fclose(file_);
        --owner_.openDisks_;
    }

    FileDiskAccess& owner_;
    std::string path_;
    std::uint32_t number_;
    std::FILE* file_;  // null when opened for probing
    std::uint64_t position_ = 0;
};

std::FILE* FileDiskAccess::FileOf(DiskHandle& disk) {
    return static_cast<Handle&>(disk).file_;
}

const std::string& FileDiskAccess::PathOf(DiskHandle& disk) {
    return static_cast<Handle&>(disk).path_;
}

FileDiskAccess::FileDiskAccess(std::vector<FileDisk> disks) : disks_(std::move(disks)) {}

std::uint32_t FileDiskAccess::CountDiskNames() {
    if (nameListFails) return 0;
    // The list as the system would hand it over: NUL-ended names, then an empty one.
    std::string names;
    for (const std::string& other : otherDeviceNames) names += other + '\0';
    for (const FileDisk& disk : disks_) names += "PhysicalDrive" + std::to_string(disk.number) + '\0';
    names += '\0';
    if (names.size() > DeviceNameListSize) return 0;
    return CountPhysicalDriveNames(names.data(), names.size());
}

std::string FileDiskAccess::DiskPath(std::uint32_t number) {
    return PhysicalDrivePath(number);
}

DiskHandlePtr FileDiskAccess::OpenDisk(const std::string& path, DiskMode mode) {
    const bool rw = mode == DiskMode::ReadWrite;
    calls_.push_back("open " + path + (rw ? " rw" : " probe"));
    const auto disk = std::find_if(disks_.begin(), disks_.end(),
                                   [&](const FileDisk& d) { return PhysicalDrivePath(d.number) == path; });
    if (disk == disks_.end() || !disk->openable) return nullptr;
    std::FILE* file = nullptr;
    if (rw) {
        file = OpenFileUtf8(disk->imagePath, "r+b");
        if (!file) return nullptr;
    }
    return std::make_unique<Handle>(*this, path, disk->number, file);
}

bool FileDiskAccess::CheckMedia(DiskHandle& disk) {
    const auto& h = static_cast<Handle&>(disk);
    for (const FileDisk& d : disks_)
        if (d.number == h.number_) return d.mediumPresent;
    return false;
}

std::optional<DiskGeometry> FileDiskAccess::GetGeometry(DiskHandle& disk) {
    const auto& h = static_cast<Handle&>(disk);
    for (const FileDisk& d : disks_)
        if (d.number == h.number_ && d.mediumPresent) return d.geometry;
    return std::nullopt;
}

std::vector<std::string> FileDiskAccess::VolumeNames() {
    std::vector<std::string> names;
    for (const FileDisk& disk : disks_)
        for (const FileVolume& volume : disk.volumes) names.push_back(volume.name);
    std::sort(names.begin(), names.end());
    return names;
}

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
        return !error && it != fs::directory_iterator();
    }
    return false;
}

bool FileDiskAccess::SeekDisk(DiskHandle& disk, std::uint32_t offset) {
    auto& h = static_cast<Handle&>(disk);
    calls_.push_back("seek " + h.path_ + ' ' + std::to_string(offset));
    if (!h.file_) return false;
    h.position_ = offset;
    return true;
}

bool FileDiskAccess::WriteDisk(DiskHandle& disk, std::span<const std::uint8_t> bytes) {
    auto& h = static_cast<Handle&>(disk);
    calls_.push_back("write " + h.path_ + ' ' + std::to_string(bytes.size()));
    if (!h.file_) return false;
    const auto d =
        std::find_if(disks_.begin(), disks_.end(), [&](const FileDisk& x) { return x.number == h.number_; });
    if (d == disks_.end() || !d->mediumPresent) return false;
    // A disk ends where its geometry says, whatever the size of the file behind it.
    const std::uint64_t size = std::uint64_t{SectorCountOf(d->geometry)} * 512;
    if (h.position_ > size || bytes.size() > size - h.position_) return false;
    if (std::fseek(h.file_, static_cast<long>(h.position_), SEEK_SET) != 0) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), h.file_) != bytes.size()) return false;
    h.position_ += bytes.size();
    return true;
}

void FileDiskAccess::DismountVolume(const std::string& volume) {
    calls_.push_back("dismount " + volume);
}

void FileDiskAccess::CloseDisk(DiskHandlePtr disk) {
    if (!disk) return;
    auto& h = static_cast<Handle&>(*disk);
    calls_.push_back("close " + h.path_);
    if (h.file_) std::fflush(h.file_);
    disk.reset();
}

std::vector<FileDisk> LoadFileDisks(const std::string& folder) {
    std::vector<FileDisk> disks;
    std::vector<std::pair<std::uint32_t, FileVolume>> volumes;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(FsPathOfUtf8(folder), error)) {
        const std::string name = Utf8OfFsPath(entry.path().filename());
        const std::size_t dot = name.find('.');
        if (dot == 0 || dot == std::string::npos) continue;
        const auto number = DriveNumberOf(name.substr(0, dot));
        if (!number || std::to_string(*number) != name.substr(0, dot)) continue;
        const std::string rest = name.substr(dot + 1);
        std::error_code e;
        if (entry.is_regular_file(e) && (rest == "img" || rest == "fixed.img")) {
            const std::uintmax_t bytes = entry.file_size(e);
            if (e) continue;
            const std::uint32_t sectors =
                static_cast<std::uint32_t>(std::min<std::uintmax_t>(bytes / 512, 0xFFFFFFFFu));
            FileDisk disk;
            disk.number = *number;
            disk.imagePath = Utf8OfFsPath(entry.path());
            disk.geometry = CardGeometry(sectors);
            if (rest == "fixed.img") disk.geometry.mediaType = FixedMediaType;
            disk.mediumPresent = sectors > 0;
            disks.push_back(std::move(disk));
        } else if (entry.is_directory(e) && !rest.empty()) {
            volumes.push_back({*number, {rest, Utf8OfFsPath(entry.path())}});
        }
    }
    for (auto& [number, volume] : volumes)
        for (FileDisk& disk : disks)
            if (disk.number == number) disk.volumes.push_back(volume);
    std::sort(disks.begin(), disks.end(),
              [](const FileDisk& a, const FileDisk& b) { return a.number < b.number; });
    return disks;
}

FolderDiskAccess::FolderDiskAccess(std::string folder)
    : FileDiskAccess(LoadFileDisks(folder)), folder_(std::move(folder)) {}

std::uint32_t FolderDiskAccess::CountDiskNames() {
    SetDisks(LoadFileDisks(folder_));
    return FileDiskAccess::CountDiskNames();
}

std::unique_ptr<DiskAccess> MakeDiskAccess() {
    if (const std::string folder = PathFromEnvironment(DiskFolderVariable); !folder.empty())
        return std::make_unique<FolderDiskAccess>(folder);
    return MakePlatformDiskAccess();
}
