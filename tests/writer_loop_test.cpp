// The writer on a real disk: a loop device holding a mounted ext4 file system, which the Linux backend
// sees through a prepared sysfs tree as a removable card. Needs root, loop devices, mkfs.ext4 and a
// folder where device nodes work; elsewhere each test is skipped with its reason.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "device/linux_tables.h"
#include "device/writer.h"
#include "support/scripted_operator.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t CardMebibytes = 128;
constexpr std::size_t ImageBytes = 5 * PieceBytes + 700;  // past ext4's superblock, ending part way

std::optional<std::string> Shell(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return std::nullopt;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
    if (::pclose(p) != 0) return std::nullopt;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string ReadAll(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string ImageBytesMade() {
    std::string image(ImageBytes, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0x5A ^ (i * 13) ^ (i >> 9));
    image.replace(0, 4, "TOLM");
    return image;
}

// A card as the tests see it: a loop device with a mounted file system, and a sysfs tree and device
// folder that present it as the removable disk "sdz" with the loop device's own number and sequence.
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
        dir.Write("sys/block/sdz/dev", std::to_string(number.major) + ":" + std::to_string(number.minor) + "\n");
        dir.Write("sys/block/sdz/diskseq", seq + "\n");
        dir.Write("sys/block/sdz/size", std::to_string(CardMebibytes * 2048) + "\n");
        dir.Write("sys/block/sdz/removable", "1\n");
        fs::create_directories(dir / "dev");
        const std::string node = dir / "dev/sdz";
        if (::mknod(node.c_str(), S_IFBLK | 0600, st.st_rdev) != 0) {
            skip = "cannot make a device node in the test's folder";
            return;
        }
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
    ~LoopCard() {
        while (!mountPoint.empty() && Mounted()) (void)::umount2(mountPoint.c_str(), MNT_DETACH);
        if (!device.empty()) (void)Shell("losetup --detach " + device);
    }

    // Any mount of the card, wherever it is.
    bool Mounted() const {
        for (const MountEntry& m : ParseMountInfo(ReadAll("/proc/self/mountinfo", 4 << 20)))
            if (m.device == number) return true;
        return false;
    }

    TempFolder dir;
    std::string skip, backing, device, mountPoint, seq, path;
    DeviceNumber number;
    LinuxRoots roots;
};

#define SKIP_WITHOUT(card) \
    if (!(card).skip.empty()) GTEST_SKIP() << (card).skip

TEST(WriterOnALoopDevice, WritesUnderNoMountedFileSystemAndNothingWritesOverTheImageAfterwards) {
    LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    PhysicalDeviceList list;
    ScanDevices(disks, CountDiskNames(disks), list, {});
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "Устройство " + card.seq + " (128 Мбайт)");
    EXPECT_EQ(list.entries[0].path, card.path);

    const std::string image = ImageBytesMade();
    const std::string imagePath = card.dir.Write("romsound.bix", image);
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(disks, list.entries[0].path, imagePath, op), WriteOutcome::Done);

    ASSERT_EQ(op.Texts().size(), 2u);
    EXPECT_EQ(op.Texts()[0], "Устройство " + card.seq + " содержит файлы на диске " + card.mountPoint + ":\n Продолжить?");
    EXPECT_EQ(op.Texts()[1], "Готово");
    EXPECT_FALSE(card.Mounted());
    EXPECT_EQ(ReadAll(card.backing, image.size()), image);
    // Whatever the system still had to say about the old file system would land now.
    ::sync();
    (void)Shell("blockdev --flushbufs " + card.device);
    EXPECT_EQ(ReadAll(card.backing, image.size()), image);
}

TEST(WriterOnALoopDevice, BusyVolumeIsLeftMountedAndTheCardUnwritten) {
    LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    const std::string before = ReadAll(card.backing, ImageBytes);
    std::ofstream holder(card.mountPoint + "/voices.txt", std::ios::app);  // keeps the file system busy
    ASSERT_TRUE(holder.is_open());
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(disks, card.path, card.dir.Write("romsound.bix", ImageBytesMade()), op),
              WriteOutcome::Busy);

    EXPECT_EQ(op.Texts().back(), "Устройство недоступно");
    EXPECT_TRUE(card.Mounted());
    EXPECT_EQ(ReadAll(card.backing, ImageBytes), before);
}

TEST(WriterOnALoopDevice, CardThisUserMayNotOpenIsUnavailableForLackOfRights) {
    LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    const std::string imagePath = card.dir.Write("romsound.bix", ImageBytesMade());
    fs::permissions(card.dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    const std::string before = ReadAll(card.backing, ImageBytes);
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(::seteuid(Nobody), 0);
    const WriteOutcome outcome = WriteImageToCard(disks, card.path, imagePath, op);
    ASSERT_EQ(::seteuid(0), 0);

    EXPECT_EQ(outcome, WriteOutcome::NoRights);
    EXPECT_EQ(op.Texts().back(), "Устройство недоступно");
    EXPECT_TRUE(card.Mounted());
    EXPECT_EQ(ReadAll(card.backing, ImageBytes), before);
}

}  // namespace
