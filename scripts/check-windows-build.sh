#!/usr/bin/env bash
# Compiles the device layer for Windows with Debian's MinGW cross compiler and links a small program
# against it, so that the Windows backend is checked on every build machine. Fails on any error or
# warning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "$cxx not found" >&2; exit 1; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

sources=(
  device/disk_names.cpp
  device/discovery.cpp
  device/file_disk_access.cpp
  device/windows_disk_access.cpp
  device/device_monitor_none.cpp
)
# Whatever else the device layer gains (the writer...) that is not Linux-only is checked too, and the
# plain C++ helpers of common/ it may use.
for f in device/*.cpp common/*.cpp; do
  case "$f" in
    *linux*) ;;
    *) [[ " ${sources[*]} " == *" $f "* ]] || sources+=("$f") ;;
  esac
done

flags=(-std=c++20 -Wall -Wextra -Werror -Wno-missing-field-initializers -I. -O1)
objects=()
for f in "${sources[@]}"; do
  o="$out/$(basename "$f" .cpp).o"
  "$cxx" "${flags[@]}" -c "$f" -o "$o"
  objects+=("$o")
done

# Every entry of the backend must link: call each one.
cat > "$out/probe.cpp" <<'CPP'
#include "device/disk_access.h"
#include "device/discovery.h"
#include "device/device_monitor.h"
int main() {
    auto disks = MakePlatformDiskAccess();
    PhysicalDeviceList list;
    ScanDevices(*disks, CountDiskNames(*disks), list, [] {});
    for (const std::string& v : disks->VolumeNames()) {
        (void)disks->GetVolumeDiskNumber(v);
        (void)disks->VolumeHasEntries(v);
    }
    if (auto d = disks->OpenDisk(disks->DiskPath(1), DiskMode::ReadWrite)) {
        (void)disks->CheckMedia(*d);
        (void)disks->GetGeometry(*d);
        (void)disks->SeekDisk(*d, 0);
        const std::uint8_t byte = 0;
        (void)disks->WriteDisk(*d, {&byte, 0});
        disks->CloseDisk(std::move(d));
    }
    disks->DismountVolume("Z");
    DeviceMonitor monitor;
    return monitor.Fd() < 0 ? 0 : 1;
}
CPP
"$cxx" "${flags[@]}" "$out/probe.cpp" "${objects[@]}" -static -o "$out/probe.exe"
echo "Windows build of the device layer: OK (${#sources[@]} sources)"
