// "Записать" and "Залить образ" in the window, through the clicks, dialogs and message boxes the
// operator goes through: over file-backed cards, and over a real loop device where one can be had.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/drop_down_list.h"
#include "app/voice_grid.h"
#include "device/discovery.h"
#include "device/writer.h"
#include "support/window_fixture.h"
#include "writer_loop_card.h"

namespace {

constexpr char CardFill = char(0xEE);
constexpr std::size_t CardFileBytes = 4 << 20;

class WriteFromWindow : public WindowFixture {
  protected:
    // Drive 1: a card of 256 MiB whose volume E holds a file; its file starts as CardFill.
    void SetUp() override {
        WindowFixture::SetUp();
        BuildInTestFolder();
        card = dir.filePath(QStringLiteral("card.img"));
        WriteFile(card, QByteArray(CardFileBytes, CardFill));
        const QString root = dir.filePath(QStringLiteral("volume E"));
        QDir().mkpath(root);
        WriteFile(root + QStringLiteral("/old.tlm"), "old");
        FileDisk d;
        d.number = 1;
        d.imagePath = card.toStdString();
        d.geometry = CardGeometry(524288);
        d.volumes = {{"E", root.toStdString()}};
        FileDisk system;
        system.geometry = {
            .cylinders = 2048, .mediaType = FixedMediaType, .tracksPerCylinder = 1, .sectorsPerTrack = 1};
        disks.SetDisks({system, d});
    }

    // The sample voices of the program, added through the open dialog.
    void AddSamples() {
        QStringList files;
        for (const char* name : {"Утка.tlm", "Вальдшнеп.tlm", "Перепел [2].tlm", "Гусь.tlm", "#Кряква.tlm"})
            files << QStringLiteral(ZALIV_SOURCE_DIR "/samples/") + QString::fromUtf8(name);
        AddThroughDialog(files);
        ASSERT_EQ(window->voices.VoiceCount(), 5u);
    }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }

    QString card;
};

TEST_F(WriteFromWindow, RecordPutsOnTheCardExactlyTheImageThatSaveGives) {
    Open();
    AddSamples();
    ChooseCard(0);
    for (const char* model : {"RadioButtonM6", "RadioButtonM56", "RadioButtonM5M"}) {
        SCOPED_TRACE(model);
        QTest::mouseClick(Find<QRadioButton>(model), Qt::LeftButton);
        WriteFile(card, QByteArray(CardFileBytes, CardFill));
        op = {};
        op.answers = {Answer::Yes};

        Click("B_rec");

        ASSERT_EQ(op.messages.size(), 2u);
        EXPECT_EQ(op.messages[0].text, "Устройство 1 содержит файлы на диске E:\n Продолжить?");
        EXPECT_EQ(op.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(op.messages[1].text, "Готово");
        EXPECT_EQ(op.messages[1].caption, "");
        EXPECT_NE(std::find(op.statuses.begin(), op.statuses.end(), "Заливка голосов..."), op.statuses.end());
        EXPECT_EQ(Find<QProgressBar>("progressb1")->value(), 0);
        EXPECT_FALSE(Find("StaticT2")->isVisible());
        EXPECT_TRUE(Find("B_rec")->isEnabled());
        EXPECT_EQ(disks.Calls().back(), "dismount 1 E");

        const QString saved = dir.filePath(QStringLiteral("saved.bix"));
        dialogs.answers.push_back({saved});
        Click("SaveBinBtn");
        const QByteArray image = ReadFileBytes(saved);
        ASSERT_GT(image.size(), 64 * 512);
        const QByteArray onCard = ReadFileBytes(card);
        ASSERT_EQ(onCard.size(), qsizetype(CardFileBytes));
        EXPECT_EQ(onCard.left(image.size()), image);
        EXPECT_EQ(onCard.mid(image.size()), QByteArray(CardFileBytes - std::size_t(image.size()), CardFill));
        // The image was built in the user's own folder, and stays there.
        EXPECT_EQ(ReadFileBytes(TempDirectory + QStringLiteral("romsound.bix")), image);
    }
}

TEST_F(WriteFromWindow, RecordOverTheCardsSizeAsksOkCancelAndCancelBuildsNothing) {
    FileDisk small = disks.Disks()[1];
    small.geometry = CardGeometry(100);  // 45 KiB of room: the 66 KiB of the samples do not fit
    disks.SetDisks({disks.Disks()[0], small});
    Open();
    AddSamples();
    ChooseCard(0);
    op = {};
    op.answers = {Answer::Cancel};
    disks.ClearCalls();

    Click("B_rec");

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "Превышен максимальный объем");
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(op.messages[0].icon, MessageIcon::None);
    EXPECT_TRUE(disks.Calls().empty());
    EXPECT_EQ(ReadFileBytes(card), QByteArray(CardFileBytes, CardFill));
}

TEST_F(WriteFromWindow, LoadImageHidesTheTableForTheWholeCommand) {
    Open();
    // Whether the table was visible while each open dialog was shown.
    std::vector<bool> visible;
    dialogs.whileOpen = [&](DialogKind kind) {
        if (kind == DialogKind::OpenFile) visible.push_back(window->sgrid->isVisible());
    };
    ChooseCard(0);

    QByteArray image(33 * 512 + 100, 'i');
    image.replace(0, 4, "TOLM");
    const QString good = WriteFile(dir.filePath(QStringLiteral("ready.bie")), image);
    const QString bad = WriteFile(dir.filePath(QStringLiteral("bad.bin")), "TOL");
    struct Case {
        QStringList answer;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {{}, {}},
        {{bad}, {"Файл неправильный"}},
        {{good}, {"Устройство 1 содержит файлы на диске E:\n Продолжить?", "Готово"}},
    };
    for (const Case& c : cases) {
        op = {};
        op.answers = {Answer::Yes};
        dialogs.answers.push_back(c.answer);

        Click("LoadBinBtn");

        EXPECT_EQ(op.Texts(), c.texts);
        ASSERT_FALSE(visible.empty());
        EXPECT_FALSE(visible.back());
        EXPECT_TRUE(window->sgrid->isVisible());
    }
    EXPECT_EQ(op.messages.size(), 2u);
    const ShownDialog& shown = dialogs.shown.back();
    EXPECT_EQ(shown.kind, DialogKind::OpenFile);
    EXPECT_EQ(shown.options.filter, "*.bin; *.bie;*.bix|*.bin; *.bie;*.bix");
    EXPECT_EQ(ReadFileBytes(card).left(image.size()), image);
}

TEST_F(WriteFromWindow, BadImageFileIsAnErrorBox) {
    Open();
    ChooseCard(0);
    dialogs.answers.push_back({WriteFile(dir.filePath(QStringLiteral("x.bix")), "NOPE and more")});
    Click("LoadBinBtn");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(ReadFileBytes(card), QByteArray(CardFileBytes, CardFill));
}

// The whole road on a real disk: the window lists the loop device as a card, "Записать" builds and
// writes, and the card's old file system is gone for good.
TEST_F(WriteFromWindow, RecordOnALoopDeviceWithAMountedFileSystem) {
    writer_loop::LoopCard loopCard;
    SKIP_WITHOUT(loopCard);
    OpenOnDisks(std::make_unique<LinuxDiskAccess>(loopCard.roots));
    AddSamples();
    auto* list = Find<QComboBox>("DevSelect");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0).toStdString(), "Устройство " + loopCard.seq + " (128 Мбайт)");
    ChooseCard(0);
    QTest::mouseClick(Find<QRadioButton>("RadioButtonM6"), Qt::LeftButton);
    op = {};
    op.answers = {Answer::Yes};

    Click("B_rec");

    ASSERT_EQ(op.Texts().size(), 2u);
    EXPECT_EQ(op.Texts()[0], "Устройство " + loopCard.seq + " содержит файлы на диске " +
                                 loopCard.mountPoint + ":\n Продолжить?");
    EXPECT_EQ(op.Texts()[1], "Готово");
    EXPECT_FALSE(loopCard.Mounted());
    const QByteArray image = ReadFileBytes(TempDirectory + QStringLiteral("romsound.bix"));
    ASSERT_GT(image.size(), 64 * 512);
    const auto backing = [&] {
        return QByteArray::fromStdString(
            writer_loop::ReadFileBytes(loopCard.backing, std::size_t(image.size())));
    };
    EXPECT_EQ(backing(), image);
    ::sync();
    EXPECT_EQ(backing(), image);
}

}  // namespace
