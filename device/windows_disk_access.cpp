// The Windows backend: physical drives by their DOS device names, volumes by drive letter. For the
// writer, the card's volumes are locked and dismounted before the raw write (Windows refuses raw
// writes over a mounted volume's sectors), the data flushed before "Готово", and the drive's layout
// read afresh once written.

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "device/disk_access.h"
#include "device/disk_names.h"
#include "device/windows_path.h"

namespace {

// "\\.\E:" for volume "E". Only a single letter names a volume.
bool VolumePath(const std::string& volume, std::string& path) {
    if (volume.size() != 1) return false;
    const char letter = volume[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
    path = std::string("\\\\.\\") + letter + ':';
    return true;
}

HANDLE OpenVolume(const std::string& volume, DWORD attributes) {
    std::string path;
    if (!VolumePath(volume, path)) return INVALID_HANDLE_VALUE;
    return CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, attributes, nullptr);
}

HANDLE OpenVolumeForLock(const std::string& volume) {
    if (volume.size() != 1) return INVALID_HANDLE_VALUE;
    const std::string path = std::string("\\\\.\\") + volume[0] + ':';
    return CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool Control(HANDLE handle, DWORD code) {
    DWORD returned = 0;
    return DeviceIoControl(handle, code, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
}

// A volume stays dismounted only while its lock is held: the locked volumes' handles are kept until
// the card's partition table is read afresh.
void ReleaseVolumeLocks(std::vector<HANDLE>& locked) {
    for (const HANDLE handle : locked) {
        Control(handle, FSCTL_UNLOCK_VOLUME);
        CloseHandle(handle);
    }
    locked.clear();
}

class WindowsHandle : public DiskHandle {
  public:
    // locked: the volume locks of the access that opened the drive, let go of by RereadDisk.
    WindowsHandle(HANDLE handle, std::string path, std::vector<HANDLE>& locked)
        : handle_(handle), path_(std::move(path)), locked_(locked) {}
    ~WindowsHandle() override {
        if (unbuffered_ != INVALID_HANDLE_VALUE) CloseHandle(unbuffered_);
        CloseHandle(handle_);
    }

    bool CheckMedia() override { return Control(handle_, IOCTL_STORAGE_CHECK_VERIFY); }

    std::optional<DiskGeometry> GetGeometry() override {
        DISK_GEOMETRY g{};
        DWORD returned = 0;
        if (!DeviceIoControl(handle_, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned,
                             nullptr))
            return std::nullopt;
        return DiskGeometry{.cylinders = static_cast<std::uint64_t>(g.Cylinders.QuadPart),
                            .mediaType = static_cast<std::uint32_t>(g.MediaType),
                            .tracksPerCylinder = g.TracksPerCylinder,
                            .sectorsPerTrack = g.SectorsPerTrack,
                            .bytesPerSector = g.BytesPerSector};
    }

    bool SeekDisk(std::uint32_t offset) override {
        // The whole unsigned offset, with an explicit high part of 0, so offsets past 2 GiB are not
        // taken as negative.
        LONG high = 0;
        const DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset), &high, FILE_BEGIN);
        return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
    }

    bool WriteDisk(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > 0xFFFFFFFFu) return false;
        DWORD written = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

    // The drive itself has no lock of its own: holding its volumes locked keeps everyone off it.
    bool LockDisk() override { return true; }
    // Raw writes to a drive are hardly held back on Windows: pushing them out is the flush itself.
    bool WriteBehind() override { return FlushDisk(); }
    bool FlushDisk() override { return FlushFileBuffers(handle_) != 0; }

    // The drive opened again without the system's cache; such reads want whole sectors into memory
    // aligned to them, which a buffer of the handle's own gives where the caller's does not.
    bool ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        if (unbuffered_ == INVALID_HANDLE_VALUE) {
            unbuffered_ =
                CreateFileW(WidePath(path_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
            if (unbuffered_ == INVALID_HANDLE_VALUE) return false;
        }
        const std::uint64_t first = offset / UnbufferedAlignment * UnbufferedAlignment;
        const std::uint64_t end =
            (offset + bytes.size() + UnbufferedAlignment - 1) / UnbufferedAlignment * UnbufferedAlignment;
        const bool direct = reinterpret_cast<std::uintptr_t>(bytes.data()) % UnbufferedAlignment == 0 &&
                            first == offset && end == offset + bytes.size();
        std::uint8_t* target = bytes.data();
        void* bounce = nullptr;
        if (!direct) {
            bounce = VirtualAlloc(nullptr, static_cast<SIZE_T>(end - first), MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
            if (!bounce) return false;
            target = static_cast<std::uint8_t*>(bounce);
        }
        bool ok = true;
        for (std::uint64_t done = 0; ok && done < end - first;) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(first + done);
            at.OffsetHigh = static_cast<DWORD>((first + done) >> 32);
            const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(end - first - done, 1u << 30));
            DWORD got = 0;
            ok = ReadFile(unbuffered_, target + done, want, &got, &at) && got > 0;
            done += got;
        }
        if (ok && !direct) std::memcpy(bytes.data(), target + (offset - first), bytes.size());
        if (bounce) VirtualFree(bounce, 0, MEM_RELEASE);
        return ok;
    }

    void RereadDisk() override {
        Control(handle_, IOCTL_DISK_UPDATE_PROPERTIES);
        ReleaseVolumeLocks(locked_);
    }

  private:
    // Unbuffered reads want sectors; 4096 covers every sector size a card reports.
    static constexpr std::uint64_t UnbufferedAlignment = 4096;

    HANDLE handle_;
    std::string path_;
    std::vector<HANDLE>& locked_;
    HANDLE unbuffered_ = INVALID_HANDLE_VALUE;
};

OpenFailure FailureOfOpen(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return OpenFailure::NoRights;
    if (error == ERROR_SHARING_VIOLATION) return OpenFailure::Busy;
    return OpenFailure::Gone;
}

class WindowsDiskAccess : public DiskAccess {
  public:
    ~WindowsDiskAccess() override { ReleaseVolumeLocks(lockedVolumes_); }

    std::uint32_t CountDiskNames() override {
        std::vector<char> names(DeviceNameListSize);
        const DWORD length = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
        if (length == 0) return 0;  // failed, also when the list does not fit
        return CountPhysicalDriveNames(names.data(), length);
    }

    std::string DiskPath(std::uint32_t number) override { return PhysicalDrivePath(number); }

    std::optional<std::string> PathOfDiskName(const std::string& name) override { return name; }

    OpenedDisk OpenDisk(const std::string& path, DiskMode mode) override {
        const bool probe = mode == DiskMode::Probe;
        const HANDLE handle =
            CreateFileW(WidePath(path).c_str(), probe ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                        probe ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        probe ? FILE_ATTRIBUTE_NORMAL : 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return {nullptr, FailureOfOpen(GetLastError())};
        auto disk = std::make_unique<WindowsHandle>(handle, path, lockedVolumes_);
        // The program writes cards only: a fixed disk is never held open for writing.
        if (!probe) {
            const std::optional<DiskGeometry> geometry = disk->GetGeometry();
            if (!geometry || !IsRemovableMedia(*geometry)) return {nullptr, OpenFailure::NotACard};
        }
        return {std::move(disk)};
    }

    std::vector<std::string> VolumeNames() override {
        // A and B are floppy letters and never looked at.
        std::vector<std::string> letters;
        for (char c = 'C'; c <= 'Z'; ++c) letters.emplace_back(1, c);
        return letters;
    }

    std::optional<std::uint32_t> GetVolumeDiskNumber(const std::string& volume) override {
        const HANDLE handle = OpenVolume(volume, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
        // Room for exactly one extent: a volume spread over several disks does not fit and fails.
        VOLUME_DISK_EXTENTS extents{};
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(handle, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                                        sizeof extents, &returned, nullptr);
        CloseHandle(handle);
        if (!ok || extents.NumberOfDiskExtents < 1) return std::nullopt;
        return static_cast<std::uint32_t>(extents.Extents[0].DiskNumber);
    }

    bool VolumeHasEntries(const std::string& volume) override {
        std::string path;
        if (!VolumePath(volume, path)) return false;
        const std::string pattern = volume + ":\\*.*";
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    }

    bool VolumeHoldsFile(const std::string& volume, const std::string& path) override {
        wchar_t root[MAX_PATH + 1] = {};
        if (volume.size() != 1 || !GetVolumePathNameW(WidePath(path).c_str(), root, MAX_PATH + 1))
            return false;
        return (root[0] & ~0x20) == (volume[0] & ~0x20) && root[1] == L':';
    }

    // Locks and dismounts every lettered volume of the drive. False when a volume of the card cannot be
    // locked (files of it are open); the card's volumes are then let go of again.
    UnmountResult UnmountDiskVolumes(std::uint32_t number) override {
        ReleaseVolumeLocks(lockedVolumes_);
        for (const std::string& volume : VolumeNames()) {
            if (GetVolumeDiskNumber(volume) != number) continue;
            const HANDLE handle = OpenVolumeForLock(volume);
            if (handle == INVALID_HANDLE_VALUE || !Control(handle, FSCTL_LOCK_VOLUME) ||
                !Control(handle, FSCTL_DISMOUNT_VOLUME)) {
                const bool denied = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
                if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
                ReleaseVolumeLocks(lockedVolumes_);
                return denied ? UnmountResult::NotAllowed : UnmountResult::Busy;
            }
            lockedVolumes_.push_back(handle);
        }
        return UnmountResult::Unmounted;
    }

    // Only a volume that still lies on the card: a letter given to another drive since is left alone.
    void DismountVolume(std::uint32_t number, const std::string& volume) override {
        if (GetVolumeDiskNumber(volume) != number) return;
        const HANDLE handle = OpenVolume(volume, 0);
        if (handle == INVALID_HANDLE_VALUE) return;
        Control(handle, FSCTL_DISMOUNT_VOLUME);
        CloseHandle(handle);
    }

  private:
    std::vector<HANDLE> lockedVolumes_;
};

}  // namespace

std::unique_ptr<DiskAccess> MakePlatformDiskAccess() {
    return std::make_unique<WindowsDiskAccess>();
}
