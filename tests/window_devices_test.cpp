// The cards in the main window, over file-backed disks: the list as start-up fills it, opening and
// closing it, the capacity labels, and the rebuilding on a device change without any click.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/drop_down_list.h"
#include "device/device_monitor.h"
#include "support/loop_device.h"
#include "support/temp_folder.h"
#include "support/window_fixture.h"

namespace {

FileDisk Card(std::uint32_t number, std::uint32_t sectors, const std::string& image = {}) {
    FileDisk d;
    d.number = number;
    d.geometry = CardGeometry(sectors);
    d.imagePath = image;
    return d;
}

FileDisk SystemDisk() {
    FileDisk d = Card(0, 2048);
    d.geometry.mediaType = FixedMediaType;
    return d;
}

class WindowDevices : public WindowFixture {
  protected:
    QComboBox* List() { return Find<QComboBox>("DevSelect"); }
    QComboBox* Paths() { return Find<QComboBox>("RealDevNames"); }
    QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
    std::string Image(const char* name) { return disksDir.Write(name, ""); }

    TempFolder disksDir;
};

TEST_F(WindowDevices, StartUpListsTheCardsWithNothingChosen) {
    disks.SetDisks({SystemDisk(), Card(1, 524288), Card(2, 2048 * 1000)});
    Open();
    EXPECT_EQ(Items(List()), QStringList({"Устройство 1 (256 Мбайт)", "Устройство 2 (1000 Мбайт)"}));
    EXPECT_EQ(Items(Paths()), QStringList({"\\\\.\\PhysicalDrive1", "\\\\.\\PhysicalDrive2"}));
    EXPECT_EQ(List()->currentIndex(), -1);
    EXPECT_FALSE(Find("LoadBinBtn")->isEnabled());
    EXPECT_EQ(Find<QLabel>("L_max2")->text(), "2097146880");
    EXPECT_EQ(MaxVolume, 2097146880u);
    EXPECT_TRUE(op.messages.empty());
}

// The list's text stays as it is; the reader's vendor and model are the entry's tool tip.
TEST_F(WindowDevices, EachEntryNamesItsReaderInItsToolTip) {
    FileDisk named = Card(1, 524288);
    named.drive = "Generic STORAGE DEVICE";
    disks.SetDisks({SystemDisk(), named, Card(2, 524288)});
    Open();
    EXPECT_EQ(Items(List()), QStringList({"Устройство 1 (256 Мбайт)", "Устройство 2 (256 Мбайт)"}));
    EXPECT_EQ(List()->itemData(0, Qt::ToolTipRole).toString(), "Generic STORAGE DEVICE");
    EXPECT_FALSE(List()->itemData(1, Qt::ToolTipRole).isValid());
}

TEST_F(WindowDevices, StartUpWithNoCardEmptiesTheDesignTimeItem) {
    disks.SetDisks({SystemDisk()});
    Open();
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(Paths()->count(), 0);
}

TEST_F(WindowDevices, ChoosingACardReadsItsCapacity) {
    disks.SetDisks({SystemDisk(), Card(1, 2048 * 512, Image("1.img")), Card(2, 524288, Image("2.img"))});
    Open();
    AddThroughDialog({Sound("a.tlm")});
    ChooseCard(1);
    EXPECT_EQ(List()->currentText(), "Устройство 2 (256 Мбайт)");
    EXPECT_EQ(Paths()->currentText(), "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(window->SelectedDevicePath(), "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(CardCapacity, 524288u);
    EXPECT_EQ(MaxVolume, (524288u - 10u) * 512u);
    EXPECT_EQ(Find<QLabel>("L_max2")->text(), "268430336");
    EXPECT_TRUE(Find("B_rec")->isEnabled());
    EXPECT_TRUE(Find("LoadBinBtn")->isEnabled());
    EXPECT_EQ(disks.OpenDisks(), 0);
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(WindowDevices, ClosingWithNothingChosenKeepsMaxVolumeAndRefreshesTheLabels) {
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img"))});
    Open();
    Find<QLabel>("L_max2")->setText("stale");
    ChooseCard(-1);
    EXPECT_EQ(MaxVolume, 2097146880u);
    EXPECT_EQ(Find<QLabel>("L_max2")->text(), "2097146880");
    EXPECT_FALSE(Find("LoadBinBtn")->isEnabled());
}

TEST_F(WindowDevices, OpeningTheListRescans) {
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img"))});
    Open();
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img")), Card(2, 2048, Image("2.img"))});
    EXPECT_EQ(List()->count(), 1);  // nothing looks at the disks by itself in between
    ChooseCard(1);
    EXPECT_EQ(Items(List()), QStringList({"Устройство 1 (256 Мбайт)", "Устройство 2 (1 Мбайт)"}));
    EXPECT_EQ(CardCapacity, 2048u);
    EXPECT_TRUE(Find("LoadBinBtn")->isEnabled());
}

TEST_F(WindowDevices, ADeviceChangeKeepsTheSameCardOrNone) {
    disks.SetDisks(
        {SystemDisk(), Card(1, 524288, Image("1.img")), Card(2, 2048 * 300, Image("2.img")), SystemDisk()});
    disks.Disks()[3].number = 3;
    Open();
    ChooseCard(1);
    ASSERT_EQ(List()->currentText(), "Устройство 2 (300 Мбайт)");
    const std::uint32_t chosenMax = MaxVolume;

    // The first card is pulled: the chosen one moves up and stays chosen; the write commands wait
    // for the list to be opened again, and the capacity is still the chosen card's.
    disks.Disks()[1].mediumPresent = false;
    window->AEventsMessage(WindowMessage::DeviceChange);
    EXPECT_EQ(Items(List()), QStringList({"Устройство 2 (300 Мбайт)"}));
    EXPECT_EQ(List()->currentIndex(), 0);
    EXPECT_EQ(Paths()->itemText(0), "\\\\.\\PhysicalDrive2");
    EXPECT_FALSE(Find("LoadBinBtn")->isEnabled());
    EXPECT_EQ(MaxVolume, chosenMax);

    // The chosen card is swapped for another in drive 3: the entry at its old place is another card,
    // and it must not be taken for the chosen one.
    disks.Disks()[1].mediumPresent = true;
    disks.Disks()[2].mediumPresent = false;
    disks.Disks()[3] = Card(3, 524288, Image("3.img"));
    ChooseCard(0);
    ASSERT_EQ(List()->currentText(), "Устройство 1 (256 Мбайт)");
    disks.Disks()[1].mediumPresent = false;
    window->AEventsMessage(WindowMessage::DeviceChange);
    EXPECT_EQ(Items(List()), QStringList({"Устройство 3 (256 Мбайт)"}));
    EXPECT_EQ(List()->currentIndex(), -1);
    EXPECT_EQ(window->SelectedDevicePath(), "");  // the writer finds no card to write
    EXPECT_FALSE(Find("LoadBinBtn")->isEnabled());
    window->AEventsMessage(WindowMessage::Other);  // other messages change nothing
    EXPECT_EQ(List()->count(), 1);
}

TEST_F(WindowDevices, PeriodicCheckRescansOnlyWhenTheCardsChanged) {
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img"))});
    Open();
    AddThroughDialog({Sound("a.tlm")});
    ChooseCard(0);
    ASSERT_TRUE(Find("B_rec")->isEnabled());
    window->PollDevices();
    EXPECT_TRUE(Find("B_rec")->isEnabled());  // no change, no rescan: the choice stands as it was
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img")), Card(2, 2048, Image("2.img"))});
    window->PollDevices();
    EXPECT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->currentIndex(), 0);
}

TEST_F(WindowDevices, AKernelDeviceEventRebuildsTheListWithoutAClick) {
    AllowDeviceEvents();
    if (DeviceMonitor().Fd() < 0) GTEST_SKIP() << "the kernel's device-event socket cannot be opened here";
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img"))});
    Open();
    ASSERT_TRUE(window->WatchDeviceEvents());
    AddThroughDialog({Sound("a.tlm")});
    ChooseCard(0);
    ASSERT_TRUE(Find("B_rec")->isEnabled());

    // A block-device event that changes no card (attaching a loop device makes one): the cards are
    // looked at, and the choice stands with the write commands enabled.
    TempFolder dir;
    LoopDevice loop(dir, 1 << 20);
    if (!loop.Reason().empty()) GTEST_SKIP() << loop.Reason();
    disks.ClearCalls();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disks.Calls().empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(List()->count(), 1);
    EXPECT_TRUE(Find("B_rec")->isEnabled());

    // A card comes: the next event rebuilds the list.
    disks.SetDisks({SystemDisk(), Card(1, 524288, Image("1.img")), Card(2, 2048)});
    TempFolder another;
    LoopDevice second(another, 1 << 20);
    ASSERT_TRUE(second.Reason().empty()) << second.Reason();
    EXPECT_TRUE(QTest::qWaitFor([&] { return List()->count() == 2; }, 5000));
    EXPECT_EQ(List()->itemText(1), "Устройство 2 (1 Мбайт)");
    EXPECT_EQ(List()->currentIndex(), 0);  // still the same card
}

TEST_F(WindowDevices, AFolderOfDiskFilesIsWatchedForCardsComingAndGoing) {
    // Without disks from its creator, the window takes the folder the environment names.
    disksDir.Write("0.fixed.img", std::string(512, '\0'));
    disksDir.Write("1.img", std::string(2048 * 512, '\0'));
    OpenOnDiskFolder(disksDir.Path().string(), false);
    EXPECT_EQ(Items(List()), QStringList({"Устройство 1 (1 Мбайт)"}));

    disksDir.Write("2.img", std::string(2048 * 512 * 3, '\0'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return List()->count() == 2; }, 5000));
    EXPECT_EQ(List()->itemText(1), "Устройство 2 (3 Мбайт)");
}

}  // namespace
