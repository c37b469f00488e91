/*
 * Builds the card in stages inside the constructor, each depending on the one before: backing
 * file, loop device, file system, mount, then the description and node the backend will read. The
 * first stage that fails writes its reason into skip and returns, leaving later members empty. The
 * destructor still runs and goes by those members to undo what was reached. A test creates the
 * card, applies SKIP_WITHOUT, and then hands roots and path to the code it exercises.
 */
#pragma once
// A card on a real disk for the contract suite and the window's writer test: a loop device holding a mounted
// ext4 file system, presented to the Linux backend by a prepared sysfs tree and device folder as the
// removable disk "sdz" (with the loop device's own numbers). Needs root, loop devices, mkfs.ext4 and a folder
// where device nodes work; skip says why there is none.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "device/linux_disk_access.h"
#include "device/linux_tables.h"
#include "support/loop_device.h"  // Shell
#include "support/temp_folder.h"

namespace writer_loop {

namespace fs = std::filesystem;

// Lies inside the 100 to 2048 MiB that the writer accepts without a size warning, so no extra
// question appears.
constexpr std::uint32_t CardMebibytes = 128;

// Reads up to limit bytes and trims to what arrived, so a short file gives fewer and one that
// cannot be opened gives an empty string. It never asks for the size, which /proc files do not
// report.
inline std::string ReadFileBytes(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

class LoopCard {
  public:
    LoopCard() {
        if (::geteuid() != 0) {
            skip = "needs root for loop devices and mounts";
            return;
        }
        backing = dir / "card.img";
        if (!Shell("truncate -s " + std::to_string(CardMebibytes) + "M '" + backing + "'")) {
            skip = "cannot make the backing file";
            return;
        }
        device = Shell("losetup --find --show '" + backing + "'").value_or("");
        if (device.empty()) {
            skip = "losetup could not attach a loop device";
            return;
        }
        if (!Shell("mkfs.ext4 -q -F " + device)) {
            skip = "mkfs.ext4 could not make a file system";
            return;
        }
        // The space is deliberate: the kernel writes it as an escape in mountinfo, so the mount
        // table must be decoded to get this path back.
        mountPoint = dir / "my card";
        fs::create_directories(mountPoint);
        if (::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
            skip = "cannot mount a file system here";
            return;
        }
        std::ofstream(mountPoint + "/voices.txt") << "old card contents\n";
        ::sync();

        struct stat st {};
        if (::stat(device.c_str(), &st) != 0) {
            skip = "the loop device has no node";
            return;
        }
        number = {major(st.st_rdev), minor(st.st_rdev)};
        const std::string name = fs::path(device).filename().string();
        seq = Shell("cat /sys/block/" + name + "/diskseq").value_or("");
        if (seq.empty()) {
            skip = "this kernel gives disks no sequence numbers";
            return;
        }
        const std::string block = dir / "sys/block/sdz";
        dir.Write("sys/block/sdz/dev",
                  std::to_string(number.major) + ":" + std::to_string(number.minor) + "\n");
        dir.Write("sys/block/sdz/diskseq", seq + "\n");
        // sysfs gives sizes in 512-byte sectors, 2048 to a mebibyte: 128 x 2048 = 262144.
        dir.Write("sys/block/sdz/size", std::to_string(CardMebibytes * 2048) + "\n");
        dir.Write("sys/block/sdz/removable", "1\n");
        fs::create_directories(dir / "dev");
        const std::string node = dir / "dev/sdz";
        // The node carries the loop device's own numbers, so opening sdz reaches that device. Mode
        // 0600 keeps users other than its owner out.
        if (::mknod(node.c_str(), S_IFBLK | 0600, st.st_rdev) != 0) {
            skip = "cannot make a device node in the test's folder";
            return;
        }
        // On a nodev mount mknod can succeed and opening still fail, so the node is tried once
        // here.
        const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            skip = "device nodes do not work in the test's folder (nodev)";
            return;
        }
        ::close(fd);
        roots.sys = dir / "sys";
        roots.dev = dir / "dev";
        path = roots.dev + "/disk/by-diskseq/" + seq;
    }
    // The unmount comes before the detach because a mounted file system keeps the loop device in
    // use.
    ~LoopCard() {
        while (!mountPoint.empty() && Mounted()) (void)::umount2(mountPoint.c_str(), MNT_DETACH);
        if (!device.empty()) (void)Shell("losetup --detach " + device);
    }

    // Any mount of the card, wherever it is.
    bool Mounted() const {
        // Matched by device number, and read anew on each call, so an unmount done by the writer
        // is seen.
        for (const MountEntry& m : ParseMountInfo(ReadFileBytes("/proc/self/mountinfo", 4 << 20)))
            if (m.device == number) return true;
        return false;
    }

    TempFolder dir;
    // An empty skip means the card is complete and path is valid.
    std::string skip, backing, device, mountPoint, seq, path;
    DeviceNumber number;
    LinuxRoots roots;
};

}  // namespace writer_loop

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body.
#define SKIP_WITHOUT(card) \
    if (!(card).skip.empty()) GTEST_SKIP() << (card).skip
