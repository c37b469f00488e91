// Fault paths of "Записать" through the window: a device change that arrives while the builder lets
// pending events run, and a link planted where the temporary image goes.

#include <filesystem>
#include <functional>
#include <optional>

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "app/drop_down_list.h"
#include "support/window_fixture.h"

namespace {

constexpr char CardFill = char(0xEE);
constexpr std::size_t CardFileBytes = 1 << 20;

class RecordFaults : public WindowFixture {
  protected:
    // Drive 0 the system's, drive 1 the card chosen (no volume, so no question), drive 2 free for a
    // card that comes in later; the temporary image goes into the test's own folder.
    void SetUp() override {
        WindowFixture::SetUp();
        BuildInTestFolder();
        chosen = AddCardFile("chosen.img");
        disks.Disks()[1].imagePath = chosen.toStdString();
        attached = disks.Disks();
        disks.Disks().reserve(4);
        disks.otherDeviceNames = {"PhysicalDrive2"};
    }
    QString AddCardFile(const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        WriteFile(path, QByteArray(CardFileBytes, CardFill));
        return path;
    }
    void OpenWithVoicesAndCard() {
        Open();
        AddThroughDialog({Sound("a.tlm", {.dataLength = 3000, .data = std::vector<std::uint8_t>(3000, 1)}),
                          Sound("b.tlm", {.dataLength = 3000, .data = std::vector<std::uint8_t>(3000, 2)})});
        ASSERT_EQ(window->voices.VoiceCount(), 2u);
        ChooseCard(0);
        op = {};
    }
    // Runs change once the build is under way, from the events the builder lets through, as a
    // device-change notification arrives; reports whether it did.
    bool ClickRecordWithChangeDuringBuild(const std::function<void()>& change) {
        bool changed = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!BuildInProgress || changed) return;
            changed = true;
            change();
            window->AEventsMessage(WindowMessage::DeviceChange);
        });
        watch.start();
        QTest::mouseClick(Find<QPushButton>("B_rec"), Qt::LeftButton);
        watch.stop();
        return changed;
    }

    QString chosen;
    std::vector<FileDisk> attached;  // drives 0 and 1 as the test starts
};

}  // namespace

TEST_F(RecordFaults, CardPulledOrSwappedDuringTheBuildIsNeverWrittenNorAnyOther) {
    struct Case {
        const char* what;
        bool swapIn;
    };
    for (const Case c : {Case{"pulled out", false}, Case{"pulled out, another put in", true}}) {
        SCOPED_TRACE(c.what);
        disks.SetDisks(attached);
        disks.Disks().reserve(4);
        WriteFile(chosen, QByteArray(CardFileBytes, CardFill));
        const QString other = AddCardFile("other.img");
        OpenWithVoicesAndCard();

        const bool changed = ClickRecordWithChangeDuringBuild([&] {
            disks.Disks().erase(disks.Disks().begin() + 1);
            if (c.swapIn)
                disks.Disks().push_back(
                    {.number = 2, .imagePath = other.toStdString(), .geometry = CardGeometry(524288)});
        });

        ASSERT_TRUE(changed) << "the build let no events through";
        EXPECT_EQ(op.Texts(), std::vector<std::string>{"Устройство недоступно"});
        EXPECT_EQ(ReadFileBytes(chosen), QByteArray(CardFileBytes, CardFill));
        EXPECT_EQ(ReadFileBytes(other), QByteArray(CardFileBytes, CardFill));
        EXPECT_FALSE(Find("StaticT2")->isVisible());
        // The list shows what is there now, with nothing selected.
        EXPECT_EQ(Find<QComboBox>("DevSelect")->count(), c.swapIn ? 1 : 0);
        EXPECT_EQ(Find<QComboBox>("DevSelect")->currentIndex(), -1);
        window.reset();
    }
}

TEST_F(RecordFaults, CardStillThereAfterADeviceChangeDuringTheBuildIsWritten) {
    const QString other = AddCardFile("other.img");
    OpenWithVoicesAndCard();

    const bool changed = ClickRecordWithChangeDuringBuild([&] {
        disks.Disks().push_back(
            {.number = 2, .imagePath = other.toStdString(), .geometry = CardGeometry(524288)});
    });

    ASSERT_TRUE(changed);
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Готово"});
    const QByteArray image = ReadFileBytes(TempDirectory + QStringLiteral("romsound.bix"));
    ASSERT_GT(image.size(), 6000);
    EXPECT_EQ(ReadFileBytes(chosen).left(image.size()), image);
    EXPECT_EQ(ReadFileBytes(other), QByteArray(CardFileBytes, CardFill));
}

// Someone planted a link where "romsound.bix" goes, to a file of the user's: "Записать" replaces the
// link with its own image and never writes through it.
TEST_F(RecordFaults, LinkPlantedUnderTheTemporaryImageIsNotWrittenThrough) {
    OpenWithVoicesAndCard();
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    WriteFile(victim, "precious");
    const std::filesystem::path planted = (TempDirectory + QStringLiteral("romsound.bix")).toStdString();
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim.toStdString(), planted);

    QTest::mouseClick(Find<QPushButton>("B_rec"), Qt::LeftButton);

    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Готово"});
    EXPECT_EQ(ReadFileBytes(victim), QByteArray("precious"));
    EXPECT_FALSE(std::filesystem::is_symlink(planted));
    const QByteArray image = ReadFileBytes(QString::fromStdString(planted.string()));
    ASSERT_GT(image.size(), 6000);
    EXPECT_EQ(ReadFileBytes(chosen).left(image.size()), image);
}
