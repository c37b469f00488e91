// The system's disk service: a card found by its device number, unmounted and opened exclusively for
// a user who may not open it alone, against a real udisksd and polkitd on a bus of the test's own.
// The probe that does the user's part runs as that user (tests/udisks_card_probe.cpp).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/linux_tables.h"
#include "device/linux_udisks.h"
#include "support/udisks_bus.h"

namespace {

namespace fs = std::filesystem;

// How many of the file systems, given as "MAJOR:MINOR MAJOR:MINOR...", are mounted.
int MountedOf(const std::string& numbers) {
    std::ifstream in("/proc/self/mountinfo");
    const std::vector<MountEntry> mounts =
        ParseMountInfo(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    int count = 0;
    std::istringstream list(numbers);
    for (std::string number; list >> number;)
        for (const MountEntry& mount : mounts)
            if (std::to_string(mount.device.major) + ":" + std::to_string(mount.device.minor) == number) {
                ++count;
                break;
            }
    return count;
}

// An image that is no whole number of sectors, as a ready image may be.
std::string TestImage() {
    std::string image = "TOLM";
    for (std::uint32_t i = 0; image.size() < 40000; ++i) image += static_cast<char>((i * 2654435761u) >> 24);
    return image;
}

// What the tests compare before and after: the whole card.
constexpr std::size_t Watched = 64 << 20;

class UdisksCardTest : public ::testing::Test {
  protected:
    virtual UdisksBus::Card Layout() const { return UdisksBus::Card::Whole; }

    void SetUp() override {
        bus_ = std::make_unique<UdisksBus>(Layout());
        if (bus_->Skipped()) GTEST_SKIP() << bus_->Reason();
        ASSERT_FALSE(bus_->Failed()) << bus_->Reason();
        image_ = bus_->Folder().Write("image.bix", TestImage());
        probe_ = bus_->Folder() / "udisks_card_probe";
        fs::copy_file(UDISKS_CARD_PROBE, probe_);
        card_ = bus_->Value("ZALIV_UDISKS_CARD_BACKING");
        cardNumber_ = bus_->Value("ZALIV_UDISKS_CARD_NUMBER");
        before_ = ReadPrefix(card_, Watched);
        ASSERT_EQ(before_.size(), Watched);
        mounted_ = bus_->Value("ZALIV_UDISKS_MOUNTED");
        std::istringstream list(mounted_);
        volumes_ = static_cast<int>(
            std::distance(std::istream_iterator<std::string>(list), std::istream_iterator<std::string>()));
        ASSERT_EQ(volumes_, Layout() == UdisksBus::Card::Whole ? 1 : 2) << mounted_;
        ASSERT_EQ(MountedOf(mounted_), volumes_);
    }

    UdisksBus::Run Probe(const std::string& user, const std::string& number, const std::string& extra = "") {
        return bus_->RunAs(user, probe_ + " " + number + " " + image_ + extra);
    }

    // The card as it was: not a byte written, its file systems still mounted with their files.
    void ExpectUntouched() {
        EXPECT_TRUE(ReadPrefix(card_, Watched) == before_) << "the card was written";
        EXPECT_EQ(MountedOf(mounted_), volumes_);
        EXPECT_TRUE(fs::exists(bus_->Value("ZALIV_UDISKS_MOUNT") + "/old.txt"));
    }

    std::unique_ptr<UdisksBus> bus_;
    std::string image_, probe_, card_, cardNumber_, before_, mounted_;
    int volumes_ = 0;
};

// The card holds an ext4 on each of two partitions, both mounted.
class PartitionedUdisksCardTest : public UdisksCardTest {
  protected:
    UdisksBus::Card Layout() const override { return UdisksBus::Card::Partitioned; }
};

TEST_F(UdisksCardTest, AnAllowedUserGetsTheCardUnmountedAndWritesItFromByteZero) {
    const std::string device = bus_->Value("ZALIV_UDISKS_CARD");
    const UdisksBus::Run run = Probe(bus_->Value("ZALIV_UDISKS_ALLOWED"), cardNumber_);

    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(" disk=0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("card " + device +
                           " bytes=67108864 system=0 drive=1 removable=1 media-removable=1 vendor=Zaliv "
                           "model=Test_Card\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("written 40000\n"), std::string::npos) << run.out;

    EXPECT_TRUE(ReadPrefix(card_, 40000) == TestImage()) << "the card does not hold the image";
    EXPECT_EQ(MountedOf(mounted_), 0);
}

TEST_F(PartitionedUdisksCardTest, EveryPartitionIsUnmountedBeforeTheCardIsTaken) {
    const UdisksBus::Run run = Probe(bus_->Value("ZALIV_UDISKS_ALLOWED"), cardNumber_);

    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("written 40000\n"), std::string::npos) << run.out;
    EXPECT_TRUE(ReadPrefix(card_, 40000) == TestImage()) << "the card does not hold the image";
    EXPECT_EQ(MountedOf(mounted_), 0);
}

// With the unmount left out, a mounted partition keeps the whole card from being taken.
TEST_F(PartitionedUdisksCardTest, AMountedPartitionKeepsTheExclusiveOpenFromTakingTheCard) {
    const UdisksBus::Run run = Probe(bus_->Value("ZALIV_UDISKS_ALLOWED"), cardNumber_, " --keep-mounted");

    EXPECT_EQ(run.status, 5) << run.out;
    EXPECT_NE(run.out.find("failed open Busy\n"), std::string::npos) << run.out;
    ExpectUntouched();
}

// The user's way to the card refused by polkit, at the unmount or (with the unmount left out) at the
// open: the program's words for it and polkit's cause, and the card as it was.
TEST_F(UdisksCardTest, ARefusedUserIsToldWhyAndTheCardStaysAsItWas) {
    struct Case {
        const char* extra;
        int status;
        const char* failure;
    };
    for (const Case& c : {Case{"", 4, "failed unmount NotAuthorized\n"},
                          Case{" --keep-mounted", 5, "failed open NotAuthorized\n"}}) {
        SCOPED_TRACE(c.failure);
        const UdisksBus::Run run = Probe(bus_->Value("ZALIV_UDISKS_REFUSED"), cardNumber_, c.extra);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("line Доступ к устройству не разрешен: Not authorized to perform operation\n"),
                  std::string::npos)
            << run.out;
        ExpectUntouched();
    }
}

TEST_F(UdisksCardTest, AMountedFileSystemKeepsTheExclusiveOpenFromTakingTheCard) {
    const UdisksBus::Run run = Probe(bus_->Value("ZALIV_UDISKS_ALLOWED"), cardNumber_, " --keep-mounted");

    EXPECT_EQ(run.status, 5) << run.out;
    EXPECT_NE(run.out.find("failed open Busy\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line Устройство занято: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Device or resource busy"), std::string::npos) << run.out;
    ExpectUntouched();
}

TEST_F(UdisksCardTest, ALoopDeviceWithoutACardsPropertiesIsASystemDiskAndNotWritten) {
    const std::string plain = bus_->Value("ZALIV_UDISKS_PLAIN_BACKING");
    const UdisksBus::Run run =
        Probe(bus_->Value("ZALIV_UDISKS_ALLOWED"), bus_->Value("ZALIV_UDISKS_PLAIN_NUMBER"));

    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_NE(run.out.find("card " + bus_->Value("ZALIV_UDISKS_PLAIN") + " bytes=67108864 system=1 drive=0 "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("failed refused SystemDisk\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line Служба дисков считает устройство системным диском: "), std::string::npos)
        << run.out;
    EXPECT_TRUE(ReadPrefix(plain, Watched) == std::string(Watched, '\0'))
        << "the plain loop device was written";
    ExpectUntouched();
}

// The same service asked from here: an unknown device number is found nowhere, and the service
// answers.
TEST_F(UdisksCardTest, AnUnknownDeviceNumberIsNotFound) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->Value("DBUS_SYSTEM_BUS_ADDRESS").c_str(), 1);
    EXPECT_FALSE(CheckUdisks().Failed());
    UdisksError error;
    EXPECT_FALSE(FindUdisksCard({7, 1048575}, error));
    EXPECT_EQ(error.failure, UdisksFailure::NotFound);
    EXPECT_EQ(UdisksFailureLine(error),
              "Служба дисков не видит это устройство: no block device 7:1048575 "
              "known to udisks2");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(UdisksService, NoBusMeansNoServiceAndNothingOpened) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zaliv-test-bus", 1);
    EXPECT_EQ(CheckUdisks().failure, UdisksFailure::NoService);
    UdisksError error;
    EXPECT_FALSE(FindUdisksCard({8, 16}, error));
    EXPECT_EQ(error.failure, UdisksFailure::NoService);
    EXPECT_FALSE(OpenUdisksCard({8, 16}, error));
    EXPECT_EQ(error.failure, UdisksFailure::NoService);
    EXPECT_EQ(UnmountUdisksCard({8, 16}).failure, UdisksFailure::NoService);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(UdisksService, OnlyARemovableDriveThatIsNotTheSystemsMayBeWritten) {
    struct Case {
        bool hintSystem, hasDrive, removable, mediaRemovable;
        UdisksFailure refusal;
    };
    for (const Case& c : {
             Case{false, true, true, true, UdisksFailure::None},
             Case{false, true, true, false, UdisksFailure::None},  // a USB stick
             Case{false, true, false, true, UdisksFailure::None},  // a card in a built-in reader
             Case{true, true, true, true, UdisksFailure::SystemDisk},
             Case{false, true, false, false, UdisksFailure::NotRemovable},
             Case{false, false, false, false, UdisksFailure::NotRemovable},
         }) {
        UdisksCard card;
        card.device = "/dev/sdb";
        card.hintSystem = c.hintSystem;
        card.hasDrive = c.hasDrive;
        card.removable = c.removable;
        card.mediaRemovable = c.mediaRemovable;
        EXPECT_EQ(UdisksRefusal(card).failure, c.refusal)
            << c.hintSystem << c.hasDrive << c.removable << c.mediaRemovable;
    }
}

}  // namespace
