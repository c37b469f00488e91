// The card list and the chosen card's capacity, over file-backed disks that follow the Windows
// naming and counting rules.

#include <gtest/gtest.h>

#include <algorithm>

#include "device/discovery.h"
#include "device/disk_names.h"
#include "device/file_disk_access.h"
#include "support/temp_folder.h"

namespace {

FileDisk Card(std::uint32_t number, std::uint32_t sectors = 524288) {
    FileDisk d;
    d.number = number;
    d.geometry = CardGeometry(sectors);
    return d;
}

FileDisk Fixed(std::uint32_t number) {
    FileDisk d = Card(number);
    d.geometry.mediaType = FixedMediaType;
    return d;
}

std::vector<std::string> Texts(const PhysicalDeviceList& list) {
    std::vector<std::string> t;
    for (const DeviceEntry& e : list.entries) t.push_back(e.text);
    return t;
}

std::vector<std::string> Opened(const FileDiskAccess& disks) {
    std::vector<std::string> o;
    for (const std::string& c : disks.Calls())
        if (c.rfind("open ", 0) == 0) o.push_back(c);
    return o;
}

// Records what the list looked like each time the enabling rules ran.
struct ControlStates {
    std::vector<int> selectedAtCall;
    std::function<void()> Hook(const PhysicalDeviceList& list) {
        return [this, &list] { selectedAtCall.push_back(list.selected); };
    }
};

TEST(DiskNames, CountsPhysicalDriveNamesByTheirPrefixInAnyCase) {
    const struct {
        std::string names;  // as the system hands them over, NUL-ended, then an empty name
        std::uint32_t count;
    } cases[] = {
        {std::string("PhysicalDrive0\0C:\0PhysicalDrive1\0PhysicalDrive3\0\0", 49), 3},
        {std::string("PhysicalDrive\0\0", 15), 0},  // exactly the prefix: not a drive
        {std::string("PHYSICALDRIVE4\0\0", 16), 1},
        {std::string("physicaldrive12\0\0", 17), 1},
        {std::string("XPhysicalDrive1\0Physical\0\0", 26), 0},
        {std::string("\0PhysicalDrive1\0\0", 17), 0},  // the list ends at its first empty name
        {std::string(""), 0},
        {std::string("C:\0PhysicalDrive2", 17), 1},  // a last name cut off by the buffer's end
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountPhysicalDriveNames(c.names.data(), c.names.size()), c.count) << c.names;
}

TEST(DiskNames, DriveNumberIsTheWholeNumberEndingThePath) {
    EXPECT_EQ(DriveNumberOf("\\\\.\\PhysicalDrive12"), 12u);
    EXPECT_EQ(DriveNumberOf("/dev/disk/by-diskseq/7"), 7u);
    EXPECT_EQ(DriveNumberOf("\\\\.\\PhysicalDrive"), std::nullopt);
    EXPECT_EQ(DriveNumberOf(""), std::nullopt);
    EXPECT_EQ(DriveNumberOf("x4294967296"), std::nullopt);  // does not fit in 32 bits
    EXPECT_EQ(PhysicalDrivePath(10), "\\\\.\\PhysicalDrive10");
}

TEST(ScanDevices, ListsCardsInTheTextOrderOfTheirNumbersEachWithItsOwnPath) {
    // Drives 0 to 10 are named, so 1 to 10 are probed; only 1, 2 and 10 hold cards.
    std::vector<FileDisk> disks;
    for (std::uint32_t n = 0; n <= 10; ++n) disks.push_back(Fixed(n));
    disks[1] = Card(1, 2048 * 256);
    disks[2] = Card(2, 2048 * 512);
    disks[10] = Card(10, 2048 * 1000 + 2047);  // partial mebibytes are dropped
    FileDiskAccess access(disks);
    PhysicalDeviceList list;

    EXPECT_EQ(CountDiskNames(access), 11u);
    EXPECT_EQ(ScanDevices(access, CountDiskNames(access), list, {}), 3u);

    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].text, "Устройство 1 (256 Мбайт)");
    EXPECT_EQ(list.entries[0].path, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(list.entries[1].text, "Устройство 10 (1000 Мбайт)");
    EXPECT_EQ(list.entries[1].path, "\\\\.\\PhysicalDrive10");
    EXPECT_EQ(list.entries[2].text, "Устройство 2 (512 Мбайт)");
    EXPECT_EQ(list.entries[2].path, "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(access.OpenDisks(), 0);  // every probed disk was closed again
    EXPECT_EQ(Opened(access).size(), 10u);
}

TEST(ScanDevices, ProbesOnlyAsFarAsTheCountOfNamesReaches) {
    // Disks 0, 1 and 3: three names, so drives 1 and 2 are probed and drive 3 never is.
    FileDiskAccess access({Fixed(0), Card(1), Card(3)});
    PhysicalDeviceList list;
    EXPECT_EQ(CountDiskNames(access), 3u);
    ScanDevices(access, CountDiskNames(access), list, {});
    EXPECT_EQ(Texts(list), std::vector<std::string>{"Устройство 1 (256 Мбайт)"});
    EXPECT_EQ(Opened(access), (std::vector<std::string>{"open \\\\.\\PhysicalDrive1 probe",
                                                        "open \\\\.\\PhysicalDrive2 probe"}));
}

TEST(ScanDevices, NameListsThatDoNotCountGiveAnEmptyList) {
    // Only drive 0; a "PhysicalDrive" without number; a list that cannot be read; one too long.
    FileDiskAccess onlyZero({Fixed(0)});
    onlyZero.otherDeviceNames = {"PhysicalDrive", "C:"};
    FileDiskAccess unreadable({Fixed(0), Card(1)});
    unreadable.nameListFails = true;
    FileDiskAccess tooLong({Fixed(0), Card(1)});
    tooLong.otherDeviceNames.assign(6000, "HarddiskVolume");  // more than 65535 characters

    for (FileDiskAccess* access : {&onlyZero, &unreadable, &tooLong}) {
        PhysicalDeviceList list{{{"Устройство 5 (1 Мбайт)", "\\\\.\\PhysicalDrive5"}}, -1};
        ControlStates states;
        EXPECT_LE(CountDiskNames(*access), 1u);
        EXPECT_EQ(ScanDevices(*access, CountDiskNames(*access), list, states.Hook(list)), 0u);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_TRUE(Opened(*access).empty());
        EXPECT_TRUE(
            states.selectedAtCall.empty());  // nothing found, nothing was selected: no control changes
    }
}

TEST(ScanDevices, LeavesOutWhatIsNoCard) {
    FileDisk noMedium = Card(1);
    noMedium.mediumPresent = false;  // a reader without a card
    FileDisk fixed = Fixed(2);
    FileDisk locked = Card(3);
    locked.openable = false;
    FileDisk removableLowByte = Card(4);
    removableLowByte.geometry.mediaType = 0x100 | RemovableMediaType;  // only the low byte counts
    FileDisk otherType = Card(5);
    otherType.geometry.mediaType = 0x0C0B0B00;
    FileDiskAccess access({Fixed(0), noMedium, fixed, locked, removableLowByte, otherType});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    EXPECT_EQ(Texts(list), std::vector<std::string>{"Устройство 4 (256 Мбайт)"});
    EXPECT_EQ(access.OpenDisks(), 0);
}

TEST(ScanDevices, GeometryProductIsTakenInThirtyTwoBits) {
    FileDisk card = Card(1);
    card.geometry.cylinders = (std::uint64_t{1} << 32) | 8;  // only the low 32 bits take part
    card.geometry.tracksPerCylinder = 16;
    card.geometry.sectorsPerTrack = 32;  // 8 x 16 x 32 = 4096 sectors
    FileDisk big = Card(2);
    big.geometry = {.cylinders = 1000000,
                    .mediaType = RemovableMediaType,
                    .tracksPerCylinder = 255,
                    .sectorsPerTrack = 63};
    FileDiskAccess access({Fixed(0), card, big});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    // 1000000 x 255 x 63 = 16065000000, which wraps to 3180098112 sectors in 32 bits.
    EXPECT_EQ(Texts(list),
              (std::vector<std::string>{"Устройство 1 (2 Мбайт)", "Устройство 2 (1552782 Мбайт)"}));
}

TEST(ScanDevices, SelectionFollowsTheSameCard) {
    // Two cards listed, the second chosen; the first is pulled out.
    FileDiskAccess access({Fixed(0), Card(1), Card(2), Fixed(3)});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    list.selected = 1;
    ASSERT_EQ(list.SelectedPath(), "\\\\.\\PhysicalDrive2");

    access.SetDisks({Fixed(0), Card(2), Fixed(3)});
    ControlStates states;
    EXPECT_EQ(ScanDevices(access, CountDiskNames(access), list, states.Hook(list)), 1u);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.SelectedPath(), "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(states.selectedAtCall, std::vector<int>{-1});  // the rules ran before it was selected again
}

TEST(ScanDevices, NothingIsSelectedWhenTheChosenCardIsGone) {
    // Drive 2 chosen; it is pulled and another card arrives at drive 3: the same position now names
    // that other card, and it must not be taken for the chosen one.
    FileDiskAccess access({Fixed(0), Card(1), Card(2), Fixed(3)});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    list.selected = 1;

    access.SetDisks({Fixed(0), Card(1), Fixed(2), Card(3)});
    ControlStates states;
    ScanDevices(access, CountDiskNames(access), list, states.Hook(list));
    EXPECT_EQ(Texts(list),
              (std::vector<std::string>{"Устройство 1 (256 Мбайт)", "Устройство 3 (256 Мбайт)"}));
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.SelectedPath(), "");
    EXPECT_EQ(states.selectedAtCall, std::vector<int>{-1});

    // The last card goes too: the list empties, and the rules still run so nothing stays enabled.
    list.selected = 0;
    access.SetDisks({Fixed(0)});
    ControlStates afterAll;
    EXPECT_EQ(ScanDevices(access, CountDiskNames(access), list, afterAll.Hook(list)), 0u);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(afterAll.selectedAtCall, std::vector<int>{-1});
}

TEST(DevSelectDropDown, RescansThenRunsTheRulesWithTheSelectionBack) {
    FileDiskAccess access({Fixed(0), Card(1), Card(2)});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    list.selected = 1;
    ControlStates states;
    DevSelectDropDown(access, list, states.Hook(list));
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(states.selectedAtCall, (std::vector<int>{-1, 1}));
}

TEST(DevSelectCloseUp, ReadsTheChosenCardsCapacity) {
    TempFolder dir;
    FileDisk card256 = Card(1, 524288);
    card256.imagePath = dir.Write("1.img", "");
    FileDiskAccess access({Fixed(0), card256});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    ASSERT_EQ(Texts(list), std::vector<std::string>{"Устройство 1 (256 Мбайт)"});
    list.selected = 0;
    std::uint32_t capacity = DefaultCardCapacity, maxVolume = DefaultMaxVolume;
    int rules = 0, labels = 0;
    access.ClearCalls();
    EXPECT_TRUE(DevSelectCloseUp(
        access, list, capacity, maxVolume, [&] { ++rules; }, [&] { ++labels; }));
    EXPECT_EQ(capacity, 524288u);
    EXPECT_EQ(maxVolume, (524288u - 10u) * 512u);
    EXPECT_EQ(maxVolume, 268430336u);
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(access.Calls(),
              (std::vector<std::string>{"open \\\\.\\PhysicalDrive1 rw", "close \\\\.\\PhysicalDrive1"}));

    // A card this user may not open for writing: the size the list shows, as it was probed.
    access.disksWithoutRights = {1};
    capacity = DefaultCardCapacity;
    EXPECT_TRUE(DevSelectCloseUp(access, list, capacity, maxVolume, {}, {}));
    EXPECT_EQ(capacity, 524288u);
}

TEST(DevSelectCloseUp, LeavesTheCapacityWhenNoCardCanBeRead) {
    FileDisk gone = Card(2, 4096);
    FileDiskAccess access({Fixed(0), Card(1, 8192), gone});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    // Whatever an earlier choice left, here the start values.
    const std::uint32_t beforeCapacity = 4096000u, beforeMax = 2097146880u;

    // Nothing selected; the chosen card locked since it was listed; its medium pulled.
    for (int variant = 0; variant < 3; ++variant) {
        std::uint32_t capacity = beforeCapacity, maxVolume = beforeMax;
        list.selected = variant == 0 ? -1 : 1;
        access.Disks()[2].openable = variant != 1;
        access.Disks()[2].mediumPresent = variant != 2;
        int rules = 0, labels = 0;
        EXPECT_FALSE(DevSelectCloseUp(
            access, list, capacity, maxVolume, [&] { ++rules; }, [&] { ++labels; }))
            << variant;
        EXPECT_EQ(capacity, beforeCapacity) << variant;
        EXPECT_EQ(maxVolume, beforeMax) << variant;
        EXPECT_EQ(rules, 1) << variant;
        EXPECT_EQ(labels, 1) << variant;
        EXPECT_EQ(access.OpenDisks(), 0) << variant;
    }
}

TEST(UsableVolume, NeverWrapsForOddCards) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {4096000, 2097146880u},
        {524288, 268430336u},
        {11, 512},
        {10, 0},  // nothing left beside the reserved sectors
        {3, 0},   // fewer than the reserved sectors: not a huge card
        {8388617, 4294966784u},
        {8388618, 4294967295u},  // 4 GiB and more: the largest count, not a wrapped small one
        {0xFFFFFFFFu, 4294967295u},
    };
    for (auto [capacity, usable] : cases) EXPECT_EQ(UsableVolumeOf(capacity), usable) << capacity;
}

TEST(DeviceListChanged, TellsWhenARescanWouldListOtherCards) {
    FileDiskAccess access({Fixed(0), Card(1), Fixed(2)});
    PhysicalDeviceList list;
    ScanDevices(access, CountDiskNames(access), list, {});
    list.selected = 0;
    EXPECT_FALSE(DeviceListChanged(access, list));
    access.Disks()[2] = Card(2);
    EXPECT_TRUE(DeviceListChanged(access, list));
    access.Disks()[2] = Card(1, 1024);  // the same number with another size
    access.Disks()[2].number = 2;
    EXPECT_TRUE(DeviceListChanged(access, list));
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.entries.size(), 1u);
}

}  // namespace
