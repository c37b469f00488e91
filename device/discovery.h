#pragma once
// The card list and the capacity of the chosen card, over any DiskAccess. Nothing here shows a
// message: a disk that cannot be opened or questioned is simply not listed.
//
// The window keeps its two drop-downs (the visible texts and the hidden paths) as a view of a
// PhysicalDeviceList; the command line prints one.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/model.h"
#include "device/disk_access.h"

// One card of the list: a description, never an open disk.
struct DeviceEntry {
    std::string text;        // "Устройство N (M Мбайт)"
    std::string path;        // what OpenDisk takes; ends in N
    std::string drive = {};  // the reader's vendor and model, for a tool tip; empty when unknown
};

// The usable cards, in the text order of their drive numbers (drive 1, 10, 2): the order of the
// texts and of the paths alike, so one list of pairs serves both.
struct PhysicalDeviceList {
    std::vector<DeviceEntry> entries;
    int selected = -1;  // position in entries, -1 when nothing is selected

    // The path of the selected card; empty when nothing is selected.
    std::string SelectedPath() const;
};

// "Устройство N (M Мбайт)".
std::string DeviceEntryText(std::uint32_t number, std::uint32_t mebibytes);

// Usable bytes of a card of the given sector count: everything but the reserved sectors. Cards too
// small to hold the reserved sectors give 0 and cards of 4 GiB and more give the largest 32-bit
// count, so that a card is never taken for smaller or larger than it is.
std::uint32_t UsableVolumeOf(std::uint32_t cardCapacity);

// The count that bounds the drive numbers a scan probes.
std::uint32_t CountDiskNames(DiskAccess& disks);

// Refills the list with the removable cards with a medium among drives 1 to count - 1.
// The selection follows the card selected before (the same path); when that card is gone, nothing is
// selected. updateControlStates runs once the list is refilled and before the selection is restored,
// whenever the list is not empty or a selection was lost, so the write commands are never left enabled
// for a card that is no longer there. Returns the number of cards listed.
std::size_t ScanDevices(DiskAccess& disks, std::uint32_t count, PhysicalDeviceList& list,
                        const std::function<void()>& updateControlStates);

// The drop-down opens: count, rescan, then updateControlStates.
void DevSelectDropDown(DiskAccess& disks, PhysicalDeviceList& list,
                       const std::function<void()>& updateControlStates);

// The drop-down closes: reads the selected card's geometry into CardCapacity (sectors) and MaxVolume
// (usable bytes), from the card opened for writing or, where this user may not, as the list probed
// it; both left as they were when the card gives no geometry either way, or nothing is selected; then runs
// updateControlStates and updateVolumeLabels whatever happened. Returns true when a capacity was read.
bool DevSelectCloseUp(DiskAccess& disks, const PhysicalDeviceList& list, std::uint32_t& CardCapacity,
                      std::uint32_t& MaxVolume, const std::function<void()>& updateControlStates,
                      const std::function<void()>& updateVolumeLabels);

// For a light periodic rescan where the platform gives no device-change notification: true when a
// scan now would list other cards than the list holds. Touches neither the list nor any control.
bool DeviceListChanged(DiskAccess& disks, const PhysicalDeviceList& list);
