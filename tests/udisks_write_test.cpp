// zaliv-cli write and the window's "Записать" as an ordinary user, on a card they may take only
// through the system's disk service: a real udisksd and polkitd on a bus of the test's own
// (tests/support/udisks_bus.sh), the users in no group but their own.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "device/linux_disk_access.h"
#include "device/linux_tables.h"
#include "device/linux_udisks.h"
#include "support/udisks_bus.h"

namespace {

namespace fs = std::filesystem;

// Whether a file system of that device number ("MAJOR:MINOR") is mounted where this test looks.
bool Mounted(const std::string& number) {
    std::ifstream in("/proc/self/mountinfo");
    for (const MountEntry& mount :
         ParseMountInfo(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}))
        if (std::to_string(mount.device.major) + ":" + std::to_string(mount.device.minor) == number)
            return true;
    return false;
}

// A ready image that ends part way through a sector.
std::string TestImage() {
    std::string image = "TOLM";
    for (std::uint32_t i = 0; image.size() < 70001; ++i) image += static_cast<char>((i * 2246822519u) >> 24);
    return image;
}

constexpr std::size_t Watched = 64 << 20;  // the whole card, the most an image read here may be

class UdisksWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        bus_ = std::make_unique<UdisksBus>();
        if (bus_->Skipped()) GTEST_SKIP() << bus_->Reason();
        ASSERT_FALSE(bus_->Failed()) << bus_->Reason();
        image_ = bus_->Folder().Write("image.bix", TestImage());
        card_ = bus_->Value("ZALIV_UDISKS_CARD");
        backing_ = bus_->Value("ZALIV_UDISKS_CARD_BACKING");
        number_ = bus_->Value("ZALIV_UDISKS_CARD_NUMBER");
        before_ = ReadPrefix(backing_, BootArea);
        ASSERT_EQ(before_.size(), BootArea);
        ASSERT_TRUE(Mounted(number_));
        seq_ = Shell("cat /sys/block/" + fs::path(card_).filename().string() + "/diskseq");
    }

    static std::string Shell(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            ::pclose(p);
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // zaliv-cli write as the user, with every message (standard error) in the output.
    UdisksBus::Run Write(const std::string& user) {
        return bus_->RunAs(user, std::string("LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen ") + ZALIV_CLI +
                                     " write " + image_ + " --device " + card_ +
                                     " --yes --force --verbose 2>&1");
    }

    // The user is in no group but its own: group "disk" never served.
    void ExpectNoGroupDisk(const std::string& user) {
        const UdisksBus::Run groups = bus_->RunAs(user, "id -nG");
        EXPECT_EQ(groups.out, user + "\n");
    }

    // Nothing of the image reached the card: its first KiB, which the mounted ext4 never writes, is as
    // it was (the writer starts there). The rest of the card is the file system's, which may still
    // write to it (the files question set an access time, and a sync anywhere flushes it).
    void ExpectUntouched() {
        EXPECT_TRUE(ReadPrefix(backing_, BootArea) == before_) << "the card was written";
    }
    static constexpr std::size_t BootArea = 1024;

    std::unique_ptr<UdisksBus> bus_;
    std::string image_, card_, backing_, number_, before_, seq_;
};

TEST_F(UdisksWrite, AnAllowedUserWritesTheCardFromByteZeroAndItsFileSystemIsGone) {
    const std::string user = bus_->Value("ZALIV_UDISKS_ALLOWED");
    const UdisksBus::Run run = Write(user);

    EXPECT_EQ(run.status, 0) << run.out;
    // The files question, asked of the same user, the unusual size read through the service, the
    // way taken, and the end.
    EXPECT_NE(run.out.find("Предупреждение: Устройство " + seq_ + " содержит файлы на диске " +
                           bus_->Value("ZALIV_UDISKS_MOUNT") + ":\n Продолжить?"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Предупреждение: Нестандартный объем памяти: 64 Мб"), std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("Карта " + card_ + " открывается через службу дисков udisks2 (права дает polkit)\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Готово"), std::string::npos) << run.out;

    const std::string image = TestImage();
    EXPECT_TRUE(ReadPrefix(backing_, image.size()) == image) << "the card does not hold the image";
    EXPECT_FALSE(Mounted(number_));
    ExpectNoGroupDisk(user);
}

TEST_F(UdisksWrite, ARefusedUserIsToldWhyOnTheSecondLineAndTheCardStaysMounted) {
    const std::string user = bus_->Value("ZALIV_UDISKS_REFUSED");
    const UdisksBus::Run run = Write(user);

    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Ошибка: Устройство недоступно\n"
                           "Доступ к устройству не разрешен: Not authorized to perform operation\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Готово"), std::string::npos) << run.out;
    ExpectUntouched();
    EXPECT_TRUE(Mounted(number_));
    EXPECT_TRUE(fs::exists(bus_->Value("ZALIV_UDISKS_MOUNT") + "/old.txt"));
    ExpectNoGroupDisk(user);
}

// A mount of the card's file system that the service cannot see and so leaves out of its unmount (one
// in a mount namespace of its own, as a container may hold): the exclusive open must refuse the card.
// The namespace holds the card's file system alone: its copies of the loop-device file systems of
// tests running beside are let go of at once, or they would keep those cards busy too.
TEST_F(UdisksWrite, AMountTheServiceDoesNotUnmountKeepsTheExclusiveOpenFromTakingTheCard) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string cardNumber = number_;
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(1);
        std::ifstream in("/proc/self/mountinfo");
        const std::vector<MountEntry> mounts =
            ParseMountInfo(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            if (it->source.rfind("/dev/loop", 0) == 0 &&
                std::to_string(it->device.major) + ":" + std::to_string(it->device.minor) != cardNumber)
                (void)::umount2(it->mountPoint.c_str(), MNT_DETACH);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    struct Stopped {
        pid_t pid;
        ~Stopped() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } stopped{holder};
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder's namespace was not made";
    ::close(ready[0]);

    const UdisksBus::Run run = Write(bus_->Value("ZALIV_UDISKS_ALLOWED"));

    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Ошибка: Устройство недоступно\nУстройство занято: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Device or resource busy"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Готово"), std::string::npos) << run.out;
    ExpectUntouched();  // before the holder goes: its file system is let go of then
}

// "Записать" in the window, off screen, as the allowed user: the same way to the card as the command
// line's, and the reader's name as the entry's tool tip. Then "Залить образ" with the image built, to
// see the window served while the disk service is waited for.
TEST_F(UdisksWrite, RecordInTheWindowAsAnOrdinaryUser) {
    const std::string user = bus_->Value("ZALIV_UDISKS_ALLOWED");
    // The user's own cache folder for the temporary image, and copies of what it runs and reads.
    const fs::path runtime = bus_->Folder() / "runtime";
    ASSERT_EQ(Shell("install -d -o " + user + " -g " + user + " -m 0700 " + runtime.string() + " && echo ok"),
              "ok");
    const fs::path probe = bus_->Folder() / "udisks_window_probe";
    fs::copy_file(UDISKS_WINDOW_PROBE, probe);
    const fs::path samples = bus_->Folder() / "samples";
    fs::copy(ZALIV_SOURCE_DIR "/samples", samples);

    const UdisksBus::Run run = bus_->RunAs(
        user, "XDG_CACHE_HOME=" + runtime.string() + " LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen " +
                  probe.string() + " " + seq_ + " " + samples.string() + " 2>/dev/null");

    EXPECT_EQ(run.status, 0) << run.out;
    const std::string expected = "card Устройство " + seq_ + " (64 Мбайт)\n" + "tooltip Zaliv Test_Card\n" +
                                 "message Устройство " + seq_ + " содержит файлы на диске " +
                                 bus_->Value("ZALIV_UDISKS_MOUNT") + ":\\n Продолжить?\n" +
                                 "message Нестандартный объем памяти: 64 Мб\n" + "message Готово\n" +
                                 "image " + (runtime / "zaliv" / "romsound.bix").string() + "\n" +
                                 "load message Нестандартный объем памяти: 64 Мб\n" +
                                 "load message Готово\n" + "served while waiting yes\n";
    EXPECT_EQ(run.out, expected);
    const std::string image = ReadPrefix((runtime / "zaliv" / "romsound.bix").string(), Watched);
    ASSERT_GT(image.size(), 64u * 512);
    EXPECT_TRUE(ReadPrefix(backing_, image.size()) == image) << "the card does not hold the image";
    EXPECT_FALSE(Mounted(number_));
    ExpectNoGroupDisk(user);
}

// The card list over the service: a loop device has no vendor or model in sysfs, so they come from
// udisks2; root opens the card itself.
TEST_F(UdisksWrite, TheCardListNamesTheReaderAndRootOpensTheCardDirectly) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Value("DBUS_SYSTEM_BUS_ADDRESS").c_str(), 1);
    LinuxRoots roots;
    roots.loopDevicesAreCards = true;
    LinuxDiskAccess disks(roots);
    std::vector<std::string> routes;
    disks.ReportRoutes([&](const std::string& line) { routes.push_back(line); });
    PhysicalDeviceList list;
    ScanDevices(disks, CountDiskNames(disks), list, {});
    const std::string path = disks.DiskPath(static_cast<std::uint32_t>(std::stoul(seq_)));
    const DeviceEntry* entry = nullptr;
    for (const DeviceEntry& e : list.entries)
        if (e.path == path) entry = &e;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, "Устройство " + seq_ + " (64 Мбайт)");
    EXPECT_EQ(entry->drive, "Zaliv Test_Card");

    EXPECT_NE(disks.OpenDisk(path, DiskMode::ReadWrite).disk, nullptr);
    EXPECT_EQ(routes, std::vector<std::string>{"Карта " + card_ + " открывается напрямую"});
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
