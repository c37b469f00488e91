// The Windows side of the writer's needs: volumes locked and dismounted before the raw write (Windows
// refuses raw writes over a mounted volume's sectors), the data flushed before "Готово", the drive's
// layout read afresh once written.

#include "device/windows_writer_ops.h"

#include <winioctl.h>

#include "device/windows_path.h"

namespace {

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

}  // namespace

HANDLE OpenDiskForWritingWin(const std::string& path, OpenFailure& failure) {
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        failure = OpenFailure::None;
        return handle;
    }
    const DWORD error = GetLastError();
    failure = error == ERROR_ACCESS_DENIED       ? OpenFailure::NoRights
              : error == ERROR_SHARING_VIOLATION ? OpenFailure::Busy
                                                 : OpenFailure::Other;
    return INVALID_HANDLE_VALUE;
}

bool LockAndDismountVolumes(
    std::uint32_t number, const std::vector<std::string>& volumes,
    const std::function<std::optional<std::uint32_t>(const std::string&)>& diskNumberOf,
    std::vector<HANDLE>& locked) {
    for (const std::string& volume : volumes) {
        if (diskNumberOf(volume) != number) continue;
        const HANDLE handle = OpenVolumeForLock(volume);
        // The lock fails while files of the volume are open; the card's volumes are then let go of
        // again and nothing is written.
        if (handle == INVALID_HANDLE_VALUE || !Control(handle, FSCTL_LOCK_VOLUME) ||
            !Control(handle, FSCTL_DISMOUNT_VOLUME)) {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            ReleaseVolumeLocks(locked);
            return false;
        }
        locked.push_back(handle);
    }
    return true;
}

void ReleaseVolumeLocks(std::vector<HANDLE>& locked) {
    for (const HANDLE handle : locked) {
        Control(handle, FSCTL_UNLOCK_VOLUME);
        CloseHandle(handle);
    }
    locked.clear();
}

bool FlushDiskWin(HANDLE disk) {
    return FlushFileBuffers(disk) != 0;
}

void RereadDiskWin(HANDLE disk, std::vector<HANDLE>& locked) {
    Control(disk, IOCTL_DISK_UPDATE_PROPERTIES);
    ReleaseVolumeLocks(locked);
}
