// The contract every disk backend keeps, run over the file-backed disks and over a real loop device
// seen by the Linux backend: the card list and the capacity of the chosen card, the card's volume,
// opening the card for this program alone, writing, flushing and rereading it, and the refusal of the
// system's own disk; then the writer over the same disks. The loop-device instance needs root, loop
// devices, mkfs.ext4 and device nodes in the test's folder; without them it is skipped with the reason.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/model.h"
#include "device/discovery.h"
#include "device/file_disk_access.h"
#include "device/linux_disk_access.h"
#include "device/writer.h"
#include "support/forwarding_disks.h"
#include "support/scripted_operator.h"
#include "writer_loop_card.h"

namespace {

namespace fs = std::filesystem;
using writer_loop::CardMebibytes;
using writer_loop::ReadFileBytes;

constexpr std::uint32_t CardSectors = CardMebibytes * 2048;

// The card, one volume of it that holds a file, and the system's disk, as file-backed disks: drive 0
// and drive 2 are fixed disks (drive 2 is probed and left out), drive 1 is the card.
class FileBackend {
  public:
    FileBackend() {
        const std::string card = dir / "1.img";
        std::ofstream(card, std::ios::binary).put('\0');
        fs::resize_file(card, std::uintmax_t{CardSectors} * 512);
        std::vector<FileDisk> list{
            Fixed(0), {.number = 1, .imagePath = card, .geometry = CardGeometry(CardSectors)}, Fixed(2)};
        list[1].volumes = {{"E", fs::path(dir.Write("E/voices.txt", "old card contents\n")).parent_path()}};
        files.SetDisks(list);
        number = 1;
        path = files.DiskPath(1);
        systemPath = files.DiskPath(2);
        volume = "E";
        numberText = "1";
    }

    DiskAccess& Disks() { return files; }
    std::string CardBytes(std::size_t n) const { return ReadFileBytes(dir / "1.img", n); }
    // What stands for the volume let go of: the backend was asked to, and could.
    bool VolumeLetGo() const {
        for (const std::string& c : files.Calls())
            if (c == "dismount 1 E" ||
                (c == "unmount 1" && files.busyDisks.empty() && files.disksThatMayNotUnmount.empty()))
                return true;
        return false;
    }
    void HoldVolumeBusy() { files.busyDisks = {1}; }
    template <class F>
    void AsUserWhoMayNotUnmount(F run) {
        files.disksThatMayNotUnmount = {1};
        run();
    }
    template <class F>
    void AsUserWithoutRights(F run) {
        files.disksWithoutRights = {1};
        run();
        files.disksWithoutRights.clear();
    }
    void LetTheSystemCatchUp() {}

    // The file-backed disks stand for the Windows drives, which open read-write whatever they hold:
    // only the list leaves the system's disk out (writing one takes the command line's --force).
    static constexpr bool RefusesSystemDiskForWriting = false;
    // What the writer says under "Устройство недоступно" to a user without the rights to the card.
    static constexpr const char* NoRightsLine = "";

    std::string skip;
    std::uint32_t number = 0;
    std::string path, systemPath, volume, numberText;

  private:
    static FileDisk Fixed(std::uint32_t n) {
        FileDisk d{.number = n, .geometry = CardGeometry(CardSectors)};
        d.geometry.mediaType = FixedMediaType;
        return d;
    }

    TempFolder dir;
    FileDiskAccess files;
};

// The card is a loop device holding a mounted ext4 file system, presented by a prepared sysfs tree as
// the removable disk "sdz"; the system's disk is "sdzz", a removable disk that holds the swap area.
class LoopBackend {
  public:
    LoopBackend() {
        skip = card.skip;
        if (!skip.empty()) return;
        number = static_cast<std::uint32_t>(std::stoul(card.seq));
        const std::string systemSeq = std::to_string(number + 1);
        card.dir.Write("sys/block/sdzz/dev", "259:4095\n");
        card.dir.Write("sys/block/sdzz/diskseq", systemSeq + "\n");
        card.dir.Write("sys/block/sdzz/size", std::to_string(CardSectors) + "\n");
        card.dir.Write("sys/block/sdzz/removable", "1\n");
        LinuxRoots roots = card.roots;
        roots.swaps =
            card.dir.Write("swaps", "Filename Type Size Used Priority\n/dev/sdzz partition 1024 0 -2\n");
        access = std::make_unique<LinuxDiskAccess>(roots);
        path = card.path;
        systemPath = access->DiskPath(number + 1);
        volume = card.mountPoint;
        numberText = card.seq;
    }

    DiskAccess& Disks() { return *access; }
    std::string CardBytes(std::size_t n) const { return ReadFileBytes(card.backing, n); }
    bool VolumeLetGo() const { return !card.Mounted(); }
    void HoldVolumeBusy() {
        holder.open(card.mountPoint + "/voices.txt", std::ios::app);  // keeps the file system busy
        ASSERT_TRUE(holder.is_open());
    }
    template <class F>
    void AsUserWithoutRights(F run) {
        AsNobody(0600, run);
    }
    // As a member of a group that may open disks (as group "disk" does), who is still no root and so
    // may not unmount: the card's node is opened to everyone for the test.
    template <class F>
    void AsUserWhoMayNotUnmount(F run) {
        AsNobody(0666, run);
    }
    // Whatever the system still had to say about the old file system would land now.
    void LetTheSystemCatchUp() {
        ::sync();
        (void)Shell("blockdev --flushbufs " + card.device);
    }

    // The Linux backend opens cards alone, whatever the path.
    static constexpr bool RefusesSystemDiskForWriting = true;
    // No disk service runs here: the line says what would let the user write.
    static constexpr const char* NoRightsLine =
        "\nНет прав на запись в устройство, а служба дисков udisks2 не отвечает: запустите ее (тогда не "
        "нужны ни root, ни группы) или программу от имени root (system bus: ";

    std::string skip;
    std::uint32_t number = 0;
    std::string path, systemPath, volume, numberText;

  private:
    // Runs as user nobody, with the card's prepared tree readable to all and its node of that mode.
    template <class F>
    void AsNobody(mode_t nodeMode, F run) {
        fs::permissions(card.dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
        const std::string node = card.roots.dev + "/sdz";
        ASSERT_EQ(::chmod(node.c_str(), nodeMode), 0);
        constexpr uid_t Nobody = 65534;
        ASSERT_EQ(::seteuid(Nobody), 0);
        run();
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
    }

    writer_loop::LoopCard card;
    std::unique_ptr<LinuxDiskAccess> access;
    std::ofstream holder;
};

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// An image past ext4's superblock, ending part way through a piece.
std::string ImageBytesMade() {
    std::string image(5 * PieceBytes + 700, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0x5A ^ (i * 13) ^ (i >> 9));
    image.replace(0, 4, "TOLM");
    return image;
}

template <class Backend>
class DiskContract : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!b.skip.empty()) GTEST_SKIP() << b.skip;
    }
    std::string StoreImage(const std::string& bytes) { return images.Write("romsound.bix", bytes); }

    // The writer run the way asUser runs it (as another user, who must be able to read the image),
    // answering yes; checks that nothing of the card was touched, and gives the outcome.
    template <class AsUser>
    WriteOutcome WriteAsAnotherUser(AsUser asUser, ScriptedOperator& op) {
        const std::string imagePath = StoreImage(ImageBytesMade());
        fs::permissions(images.Path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const std::string before = b.CardBytes(PieceBytes * 6);
        op.answers = {Answer::Yes};
        WriteOutcome outcome = WriteOutcome::Done;
        asUser([&] { outcome = WriteImageToCard(b.Disks(), b.path, imagePath, op); });
        EXPECT_FALSE(b.VolumeLetGo());
        EXPECT_EQ(b.CardBytes(PieceBytes * 6), before);
        return outcome;
    }

    Backend b;
    TempFolder images;
};

using Backends = ::testing::Types<FileBackend, LoopBackend>;
class BackendNames {
  public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, FileBackend> ? "FileDisks" : "LoopDevice";
    }
};
TYPED_TEST_SUITE(DiskContract, Backends, BackendNames);

TYPED_TEST(DiskContract, ListsTheCardWithItsSizeAndReadsItsCapacity) {
    auto& b = this->b;
    DiskAccess& disks = b.Disks();
    EXPECT_GT(disks.CountDiskNames(), b.number);
    PhysicalDeviceList list;
    EXPECT_EQ(ScanDevices(disks, CountDiskNames(disks), list, {}), 1u);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "Устройство " + b.numberText + " (128 Мбайт)");
    EXPECT_EQ(list.entries[0].path, b.path);

    list.selected = 0;
    std::uint32_t capacity = 0, maxVolume = 0;
    EXPECT_TRUE(DevSelectCloseUp(disks, list, capacity, maxVolume, {}, {}));
    EXPECT_EQ(capacity, CardSectors);
    EXPECT_EQ(maxVolume, (CardSectors - ReservedSectors) * 512);
}

TYPED_TEST(DiskContract, FindsTheCardsVolumeAndLetsGoOfIt) {
    auto& b = this->b;
    DiskAccess& disks = b.Disks();
    const std::vector<std::string> volumes = disks.VolumeNames();
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), b.volume), volumes.end());
    EXPECT_EQ(disks.GetVolumeDiskNumber(b.volume), b.number);
    EXPECT_EQ(disks.GetVolumeDiskNumber("no such volume"), std::nullopt);
    EXPECT_TRUE(disks.VolumeHasEntries(b.volume));
    EXPECT_EQ(FindCardVolumes(disks, b.number), std::vector<std::string>{b.volume});
    EXPECT_FALSE(b.VolumeLetGo());

    disks.DismountVolume(b.number, b.volume);
    EXPECT_TRUE(b.VolumeLetGo());
}

TYPED_TEST(DiskContract, WritesTheCardHeldAloneFromItsFirstByteAndNeverPastItsEnd) {
    auto& b = this->b;
    DiskAccess& disks = b.Disks();
    const std::string head = "TOLM" + std::string(16380, 'x') + "end";  // not a whole number of sectors
    {
        const DiskHandlePtr card = disks.OpenDisk(b.path, DiskMode::ReadWrite).disk;
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->CheckMedia());
        const auto g = card->GetGeometry();
        ASSERT_TRUE(g);
        EXPECT_EQ(SectorCountOf(*g), CardSectors);
        EXPECT_TRUE(IsRemovableMedia(*g));

        EXPECT_EQ(disks.UnmountDiskVolumes(b.number), UnmountResult::Unmounted);
        EXPECT_TRUE(b.VolumeLetGo());
        EXPECT_TRUE(card->LockDisk());
        // Held alone: a second opening of the card may look, but not take it too.
        const DiskHandlePtr second = disks.OpenDisk(b.path, DiskMode::ReadWrite).disk;
        ASSERT_NE(second, nullptr);
        EXPECT_FALSE(second->LockDisk());

        EXPECT_TRUE(card->SeekDisk(0));
        EXPECT_TRUE(card->WriteDisk(Bytes(head)));
        EXPECT_TRUE(card->WriteBehind());
        EXPECT_TRUE(card->FlushDisk());
        EXPECT_EQ(b.CardBytes(head.size()), head);
        card->RereadDisk();
    }
    EXPECT_EQ(b.CardBytes(head.size()), head);

    const DiskHandlePtr again = disks.OpenDisk(b.path, DiskMode::ReadWrite).disk;
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->SeekDisk((CardSectors - 1) * 512));
    EXPECT_FALSE(again->WriteDisk(Bytes(std::string(513, 'z'))));
    EXPECT_TRUE(again->SeekDisk((CardSectors - 1) * 512));
    EXPECT_TRUE(again->WriteDisk(Bytes(std::string(512, 'z'))));  // exactly to the end
}

TYPED_TEST(DiskContract, SystemDiskIsNeverListedNorWritten) {
    auto& b = this->b;
    DiskAccess& disks = b.Disks();
    PhysicalDeviceList list;
    ScanDevices(disks, CountDiskNames(disks), list, {});
    for (const DeviceEntry& e : list.entries) EXPECT_NE(e.path, b.systemPath);
    if (TypeParam::RefusesSystemDiskForWriting) {
        for (const DiskMode mode : {DiskMode::Probe, DiskMode::ReadWrite}) {
            const OpenedDisk opened = disks.OpenDisk(b.systemPath, mode);
            EXPECT_EQ(opened.disk, nullptr);
            EXPECT_EQ(opened.failure, OpenFailure::NotACard);
        }
    }
    const OpenedDisk absent = disks.OpenDisk(disks.DiskPath(b.number + 100), DiskMode::ReadWrite);
    EXPECT_EQ(absent.disk, nullptr);
    EXPECT_EQ(absent.failure, OpenFailure::Gone);
}

TYPED_TEST(DiskContract, WriterPutsTheImageOnTheCardAndNothingWritesOverItAfterwards) {
    auto& b = this->b;
    const std::string image = ImageBytesMade();
    const std::string imagePath = this->StoreImage(image);
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(b.Disks(), b.path, imagePath, op), WriteOutcome::Done);

    ASSERT_EQ(op.Texts().size(), 2u);
    EXPECT_EQ(op.Texts()[0],
              "Устройство " + b.numberText + " содержит файлы на диске " + b.volume + ":\n Продолжить?");
    EXPECT_EQ(op.Texts()[1], "Готово");
    EXPECT_TRUE(b.VolumeLetGo());
    EXPECT_EQ(b.CardBytes(image.size()), image);
    b.LetTheSystemCatchUp();
    EXPECT_EQ(b.CardBytes(image.size()), image);
}

TYPED_TEST(DiskContract, WriterLeavesABusyVolumeAndTheCardUnwritten) {
    auto& b = this->b;
    const std::string before = b.CardBytes(PieceBytes * 6);
    b.HoldVolumeBusy();
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(b.Disks(), b.path, this->StoreImage(ImageBytesMade()), op),
              WriteOutcome::Busy);

    EXPECT_EQ(
        op.Texts().back(),
        "Устройство недоступно\nКарта занята: закройте программы, открывшие файлы на карте, и повторите.");
    EXPECT_FALSE(b.VolumeLetGo());
    EXPECT_EQ(b.CardBytes(PieceBytes * 6), before);
}

TYPED_TEST(DiskContract, WriterTellsACardThisUserMayNotOpenApart) {
    ScriptedOperator op;
    EXPECT_EQ(this->WriteAsAnotherUser([&](auto run) { this->b.AsUserWithoutRights(run); }, op),
              WriteOutcome::NoRights);
    // The message, then the line; the system's own cause at its end varies. Nothing was asked about a
    // card that cannot be written.
    ASSERT_EQ(op.Texts().size(), 1u);
    const std::string expected = std::string("Устройство недоступно") + TypeParam::NoRightsLine;
    const std::string shown = op.Texts().back();
    EXPECT_EQ(*TypeParam::NoRightsLine ? shown.substr(0, expected.size()) : shown, expected);
}

TYPED_TEST(DiskContract, WriterTellsACardThisUserMayNotUnmountApart) {
    ScriptedOperator op;
    EXPECT_EQ(this->WriteAsAnotherUser([&](auto run) { this->b.AsUserWhoMayNotUnmount(run); }, op),
              WriteOutcome::MayNotUnmount);
    EXPECT_EQ(op.Texts().back(),
              "Устройство недоступно\nНет прав отключить файловую систему карты: отключите ее том в файловом "
              "менеджере и повторите.");
}

// The reading back goes to the device itself. Here another program holds the card open and has read
// it, so the card's page cache outlives the writer's own close; then, between the flush and the
// reading back, the card comes to hold one byte otherwise than that cache does (its backing file
// changes behind the loop device). A read through the cache would see the image and say "Готово"; the
// read that reaches the device finds the byte.
class FlushThen : public ForwardingDiskHandle {
  public:
    FlushThen(DiskHandlePtr inner, std::function<void()> then)
        : ForwardingDiskHandle(std::move(inner)), then_(std::move(then)) {}
    bool FlushDisk() override {
        const bool flushed = ForwardingDiskHandle::FlushDisk();
        if (then_) std::exchange(then_, {})();
        return flushed;
    }

  private:
    std::function<void()> then_;
};

class DisksFlushThen : public ForwardingDiskAccess {
  public:
    DisksFlushThen(DiskAccess& inner, std::function<void()> then)
        : ForwardingDiskAccess(inner), then_(std::move(then)) {}
    OpenedDisk OpenDisk(const std::string& path, DiskMode mode) override {
        OpenedDisk opened = ForwardingDiskAccess::OpenDisk(path, mode);
        if (opened.disk && mode == DiskMode::ReadWrite)
            opened.disk = std::make_unique<FlushThen>(std::move(opened.disk), then_);
        return opened;
    }

  private:
    std::function<void()> then_;
};

// Right after an unmount another holder may keep the card to itself for a moment (a copy of its mount
// that another mount namespace is letting go of): taking the card alone waits for it, and a holder that
// stays is still refused.
TEST(LoopCardLock, AHolderThatLetsGoSoonIsWaitedForOneThatStaysIsNot) {
    writer_loop::LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    ASSERT_EQ(::umount2(card.mountPoint.c_str(), 0), 0);
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "lets go after 300 ms" : "stays");
        const int holder = ::open(card.device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        const DiskHandlePtr opened = disks.OpenDisk(card.path, DiskMode::ReadWrite).disk;
        ASSERT_NE(opened, nullptr);
        std::thread lettingGo([&] {
            if (!letsGo) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(holder);
        });
        EXPECT_EQ(opened->LockDisk(), letsGo);
        lettingGo.join();
        if (!letsGo) ::close(holder);
    }
}

TEST(LoopCardReadBack, ReachesTheDevicePastTheCacheAnotherHolderKeeps) {
    writer_loop::LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess linuxDisks(card.roots);
    TempFolder images;
    const std::string image = ImageBytesMade();
    constexpr std::size_t Changed = 50000;
    int holder = -1;
    DisksFlushThen disks(linuxDisks, [&] {
        holder = ::open(card.device.c_str(), O_RDONLY | O_CLOEXEC);
        std::string cached(image.size(), '\0');
        ASSERT_EQ(::pread(holder, cached.data(), cached.size(), 0), ssize_t(cached.size()));
        ASSERT_EQ(cached, image);
        const int backing = ::open(card.backing.c_str(), O_WRONLY | O_CLOEXEC);
        const char other = char(image[Changed] ^ 0xFF);
        ASSERT_EQ(::pwrite(backing, &other, 1, Changed), 1);
        ::close(backing);
    });
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(disks, card.path, images.Write("romsound.bix", image), op),
              WriteOutcome::NotVerified);

    ASSERT_GE(holder, 0);
    // The holder's cache still has the image's byte: only a read past it could tell.
    char cachedByte = 0;
    EXPECT_EQ(::pread(holder, &cachedByte, 1, Changed), 1);
    EXPECT_EQ(cachedByte, image[Changed]);
    ::close(holder);
    ASSERT_EQ(op.Texts().size(), 2u);
    EXPECT_EQ(op.Texts()[1],
              "Карта не содержит записанного образа: отличие с байта 50000 (0,05 Мбайт).\nКарта может быть "
              "неисправной или поддельной.");
    EXPECT_EQ(op.messages[1].caption, "Ошибка");
}

}  // namespace
