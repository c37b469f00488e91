#pragma once
// The Windows backend's entries for the writer, kept beside the backend. Windows-only: included by
// windows_disk_access.cpp and windows_writer_ops.cpp alone.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/disk_access.h"

// The physical drive opened for writing as OpenDisk does it; INVALID_HANDLE_VALUE and the reason
// when it cannot be.
HANDLE OpenDiskForWritingWin(const std::string& path, OpenFailure& failure);

// Locks and dismounts every lettered volume whose disk number (as diskNumberOf tells it) is number.
// The locked volumes' handles are kept in locked until ReleaseVolumeLocks: a volume stays dismounted
// only while its lock is held. False when a volume of the card cannot be locked (in use).
bool LockAndDismountVolumes(
    std::uint32_t number, const std::vector<std::string>& volumes,
    const std::function<std::optional<std::uint32_t>(const std::string&)>& diskNumberOf,
    std::vector<HANDLE>& locked);
void ReleaseVolumeLocks(std::vector<HANDLE>& locked);

bool FlushDiskWin(HANDLE disk);

// Asks the system to read the drive's partition table afresh, then lets go of the volume locks.
void RereadDiskWin(HANDLE disk, std::vector<HANDLE>& locked);
