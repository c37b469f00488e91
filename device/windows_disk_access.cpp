// The Windows backend: physical drives by their DOS device names, volumes by drive letter.

#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "device/disk_access.h"
#include "device/disk_names.h"
#include "device/windows_path.h"
#include "device/windows_writer_ops.h"

namespace {

class WindowsHandle : public DiskHandle {
  public:
    explicit WindowsHandle(HANDLE handle) : handle(handle) {}
    ~WindowsHandle() override {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    HANDLE handle;
};

HANDLE HandleOf(DiskHandle& disk) {
    return static_cast<WindowsHandle&>(disk).handle;
}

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

class WindowsDiskAccess : public DiskAccess {
  public:
    std::uint32_t CountDiskNames() override {
        std::vector<char> names(DeviceNameListSize);
        const DWORD length = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
        if (length == 0) return 0;  // failed, also when the list does not fit
        return CountPhysicalDriveNames(names.data(), length);
    }

    std::string DiskPath(std::uint32_t number) override { return PhysicalDrivePath(number); }

    DiskHandlePtr OpenDisk(const std::string& path, DiskMode mode) override {
        const bool probe = mode == DiskMode::Probe;
        const HANDLE handle =
            CreateFileW(WidePath(path).c_str(), probe ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                        probe ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        probe ? FILE_ATTRIBUTE_NORMAL : 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<WindowsHandle>(handle);
    }

    bool CheckMedia(DiskHandle& disk) override {
        DWORD returned = 0;
        return DeviceIoControl(HandleOf(disk), IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0, nullptr, 0, &returned,
                               nullptr) != 0;
    }

    std::optional<DiskGeometry> GetGeometry(DiskHandle& disk) override {
        DISK_GEOMETRY g{};
        DWORD returned = 0;
        if (!DeviceIoControl(HandleOf(disk), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g,
                             &returned, nullptr))
            return std::nullopt;
        return DiskGeometry{.cylinders = static_cast<std::uint64_t>(g.Cylinders.QuadPart),
                            .mediaType = static_cast<std::uint32_t>(g.MediaType),
                            .tracksPerCylinder = g.TracksPerCylinder,
                            .sectorsPerTrack = g.SectorsPerTrack,
                            .bytesPerSector = g.BytesPerSector};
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

    bool SeekDisk(DiskHandle& disk, std::uint32_t offset) override {
        // The whole unsigned offset, with an explicit high part of 0, so offsets past 2 GiB are not
        // taken as negative.
        LONG high = 0;
        const DWORD low = SetFilePointer(HandleOf(disk), static_cast<LONG>(offset), &high, FILE_BEGIN);
        return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
    }

    bool WriteDisk(DiskHandle& disk, std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > 0xFFFFFFFFu) return false;
        DWORD written = 0;
        return WriteFile(HandleOf(disk), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

    void DismountVolume(const std::string& volume) override {
        const HANDLE handle = OpenVolume(volume, 0);
        if (handle == INVALID_HANDLE_VALUE) return;
        DWORD returned = 0;
        DeviceIoControl(handle, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
        CloseHandle(handle);
    }

    void CloseDisk(DiskHandlePtr disk) override { disk.reset(); }

    // The writer's entries; the Win32 work is in windows_writer_ops.cpp.
    ~WindowsDiskAccess() override { ReleaseVolumeLocks(lockedVolumes_); }

    DiskHandlePtr OpenDiskForWriting(const std::string& path, OpenFailure& failure) override {
        const HANDLE handle = OpenDiskForWritingWin(path, failure);
        if (handle == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<WindowsHandle>(handle);
    }
    bool UnmountDiskVolumes(std::uint32_t number) override {
        ReleaseVolumeLocks(lockedVolumes_);
        return LockAndDismountVolumes(
            number, VolumeNames(), [this](const std::string& v) { return GetVolumeDiskNumber(v); },
            lockedVolumes_);
    }
    // The drive itself has no lock of its own: holding its volumes locked keeps everyone off it.
    bool LockDisk(DiskHandle&) override { return true; }
    // Raw writes to a drive are hardly held back on Windows: pushing them out is the flush itself.
    bool WriteBehind(DiskHandle& disk) override { return FlushDiskWin(HandleOf(disk)); }
    bool FlushDisk(DiskHandle& disk) override { return FlushDiskWin(HandleOf(disk)); }
    void RereadDisk(DiskHandle& disk) override { RereadDiskWin(HandleOf(disk), lockedVolumes_); }

  private:
    std::vector<HANDLE> lockedVolumes_;
};

}  // namespace

std::unique_ptr<DiskAccess> MakePlatformDiskAccess() {
    return std::make_unique<WindowsDiskAccess>();
}
