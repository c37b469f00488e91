// The Linux backend's reading of sysfs and the kernel's tables, through a tree made from the input.
// The input is a small archive of text files, each introduced by a line "== relative/path":
//   == sys/block/sdb/dev
//   8:16
//   == mountinfo
//   ...
// "mountinfo" and "swaps" are the tables; everything else lands under the tree's root. Only what
// discovery and the volume look-up read is exercised: nothing is opened for writing or unmounted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxFiles = 64;
constexpr int MaxDepth = 6;
constexpr std::uint32_t MaxRealisticDiskseq = 1 << 17;

// A path of plain names: no "..", no absolute path, nothing that leaves the tree.
bool IsPlainPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    int depth = 0;
    for (const auto& part : fs::path(path)) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == ".." || ++depth > MaxDepth) return false;
        for (const char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
                return false;
    }
    return true;
}

void Put(const fs::path& file, std::string_view text) {
    std::error_code e;
    fs::create_directories(file.parent_path(), e);
    std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

void Unpack(std::string_view input, const fs::path& root) {
    int files = 0;
    std::size_t pos = 0;
    while (pos < input.size() && files < MaxFiles) {
        std::size_t eol = input.find('\n', pos);
        if (eol == std::string_view::npos) eol = input.size();
        const std::string_view head = input.substr(pos, eol - pos);
        pos = eol + 1;
        if (head.substr(0, 3) != "== ") continue;
        std::size_t next = pos;
        while (next < input.size() && input.substr(next, 3) != "== ") {
            const std::size_t nl = input.find('\n', next);
            next = nl == std::string_view::npos ? input.size() : nl + 1;
        }
        const std::string_view body =
            input.substr(std::min(pos, input.size()), next - std::min(pos, input.size()));
        if (IsPlainPath(head.substr(3))) {
            Put(root / head.substr(3), body);
            ++files;
        }
        pos = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path root = fs::path(FuzzFolder().path().toStdString()) / "tree";
    std::error_code e;
    fs::remove_all(root, e);
    fs::create_directories(root / "sys" / "block", e);
    fs::create_directories(root / "dev", e);
    Unpack(std::string_view(reinterpret_cast<const char*>(data), size), root);

    const std::vector<SysDisk> disks = ReadSysDisks((root / "sys").string());
    for (const SysDisk& d : disks) (void)IsCardDisk(d, false);

    LinuxDiskAccess access({.sys = (root / "sys").string(),
                            .dev = (root / "dev").string(),
                            .mountTable = (root / "mountinfo").string(),
                            .swaps = (root / "swaps").string()});
    // The scan as start-up and every device change run it: count, then probe each drive number.
    // A scan costs a few operations per number below the highest disk sequence number, which the
    // kernel raises by one for each disk attached since boot. Far higher numbers than a busy machine
    // reaches only make the scan long here (about 0.2 µs per number without sanitizers), not wrong.
    const std::uint32_t count = access.CountDiskNames();
    if (count > MaxRealisticDiskseq) return 0;
    PhysicalDeviceList list;
    const std::size_t cards = ScanDevices(access, count, list, {});
    FUZZ_CHECK(cards == list.entries.size() && list.selected == -1);
    for (const DeviceEntry& card : list.entries) {
        const DiskHandlePtr disk = access.OpenDisk(card.path, DiskMode::Probe).disk;
        FUZZ_CHECK(disk != nullptr);
        const auto geometry = disk->GetGeometry();
        FUZZ_CHECK(geometry.has_value() && SectorCountOf(*geometry) > 0);
    }
    // The volume look-up the writer makes before it warns about files on the card.
    const std::vector<std::string> volumes = access.VolumeNames();
    for (std::size_t k = 0; k < volumes.size() && k < 4; ++k) (void)access.GetVolumeDiskNumber(volumes[k]);
    return 0;
}
