#include "device/discovery.h"

#include <algorithm>
#include <limits>

std::string PhysicalDeviceList::SelectedPath() const {
    if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) return {};
    return entries[static_cast<std::size_t>(selected)].path;
}

std::string DeviceEntryText(std::uint32_t number, std::uint32_t mebibytes) {
    return "Устройство " + std::to_string(number) + " (" + std::to_string(mebibytes) + " Мбайт)";
}

std::uint32_t UsableVolumeOf(std::uint32_t cardCapacity) {
    if (cardCapacity <= ReservedSectors) return 0;
    const std::uint64_t bytes = std::uint64_t{cardCapacity - ReservedSectors} * SectorSize;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t CountDiskNames(DiskAccess& disks) {
    return disks.CountDiskNames();
}

namespace {

// The cards among drives 1 to count - 1, sorted as the drop-down shows them.
std::vector<DeviceEntry> ProbeCards(DiskAccess& disks, std::uint32_t count) {
    std::vector<DeviceEntry> found;
    for (std::uint32_t n = 1; n < count; ++n) {
        const std::string path = disks.DiskPath(n);
        const DiskHandlePtr disk = disks.OpenDisk(path, DiskMode::Probe).disk;
        if (!disk || !disk->CheckMedia()) continue;
        const auto geometry = disk->GetGeometry();
        if (geometry && IsRemovableMedia(*geometry))
            found.push_back({DeviceEntryText(n, MebibytesOf(*geometry)), path, disks.DriveName(n)});
    }
    // Texts differ only from the drive number's first digit on, followed by a blank: byte order is the
    // text order of the drive numbers, and sorting the pairs keeps each text with its path.
    std::sort(found.begin(), found.end(),
              [](const DeviceEntry& a, const DeviceEntry& b) { return a.text < b.text; });
    return found;
}

}  // namespace

std::size_t ScanDevices(DiskAccess& disks, std::uint32_t count, PhysicalDeviceList& list,
                        const std::function<void()>& updateControlStates) {
    const std::string selectedPath = list.SelectedPath();
    list.entries = ProbeCards(disks, count);
    list.selected = -1;
    if (list.entries.empty() && selectedPath.empty()) return 0;

    if (updateControlStates) updateControlStates();
    const auto same = std::find_if(list.entries.begin(), list.entries.end(), [&](const DeviceEntry& e) {
        return !selectedPath.empty() && e.path == selectedPath;
    });
    if (same != list.entries.end()) list.selected = static_cast<int>(same - list.entries.begin());
    return list.entries.size();
}

void DevSelectDropDown(DiskAccess& disks, PhysicalDeviceList& list,
                       const std::function<void()>& updateControlStates) {
    ScanDevices(disks, CountDiskNames(disks), list, updateControlStates);
    if (updateControlStates) updateControlStates();
}

bool DevSelectCloseUp(DiskAccess& disks, const PhysicalDeviceList& list, std::uint32_t& CardCapacity,
                      std::uint32_t& MaxVolume, const std::function<void()>& updateControlStates,
                      const std::function<void()>& updateVolumeLabels) {
    bool read = false;
    const std::string path = list.SelectedPath();
    if (!path.empty()) {
        DiskHandlePtr disk = disks.OpenDisk(path, DiskMode::ReadWrite).disk;
        // A card this user may not open still has the size the list was made from (sysfs on Linux),
        // so that "Макс. объем" agrees with the list's "Устройство N (M Мбайт)".
        if (!disk) disk = disks.OpenDisk(path, DiskMode::Probe).disk;
        if (const auto geometry = disk ? disk->GetGeometry() : std::nullopt) {
            CardCapacity = SectorCountOf(*geometry);
            MaxVolume = UsableVolumeOf(CardCapacity);
            read = true;
        }
    }
    if (updateControlStates) updateControlStates();
    if (updateVolumeLabels) updateVolumeLabels();
    return read;
}

bool DeviceListChanged(DiskAccess& disks, const PhysicalDeviceList& list) {
    const std::vector<DeviceEntry> now = ProbeCards(disks, CountDiskNames(disks));
    return !std::equal(
        now.begin(), now.end(), list.entries.begin(), list.entries.end(),
        [](const DeviceEntry& a, const DeviceEntry& b) { return a.text == b.text && a.path == b.path; });
}
