// "Записать" and "Залить образ" in the window, through the clicks, dialogs and message boxes the
// operator goes through: over file-backed cards, and over a real loop device where one can be had.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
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

    // Two windows of one user build in the same private folder: while the first, writing to a card of the
    // disks given, waits at its files question, the second builds and writes its own table. What each said,
    // and the image "Сохранить образ" gives for each table afterwards.
    struct TwoWindows {
        std::vector<std::string> firstTexts, secondTexts;
        QByteArray firstImage, secondImage;
    };
    TwoWindows RecordInTwoWindowsAtOnce(DiskAccess& cards);

    QString card;
};

// Answers as the scripted operator does, and while the files question is open runs meanwhile, once:
// what another window does while this one waits for the operator.
class OperatorWithInterlude : public ScriptedOperator {
  public:
    std::function<void()> meanwhile;
    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        if (buttons == MessageButtons::YesNo && meanwhile) std::exchange(meanwhile, {})();
        return ScriptedOperator::ShowMessage(text, caption, icon, buttons);
    }
};

// A second window of the same user, with a card of its own (its drive 1, no volumes) and two of the
// sample voices for TOLM-5M: another table, another model, another image.
struct SecondWindow {
    explicit SecondWindow(const QString& cardFile) {
        WriteFile(cardFile, QByteArray(CardFileBytes, CardFill));
        disks.SetDisks(
            {FileDisk{.number = 0,
                      .geometry = {.cylinders = 2048,
                                   .mediaType = FixedMediaType,
                                   .tracksPerCylinder = 1,
                                   .sectorsPerTrack = 1}},
             FileDisk{.number = 1, .imagePath = cardFile.toStdString(), .geometry = CardGeometry(524288)}});
        window = std::make_unique<TFmain>(&op, &dialogs, nullptr, &disks);
        window->show();
        dialogs.answers.push_back({QStringLiteral(ZALIV_SOURCE_DIR "/samples/Гусь.tlm"),
                                   QStringLiteral(ZALIV_SOURCE_DIR "/samples/Утка.tlm")});
        Click("B_add");
        auto* list = window->findChild<DropDownList*>(QStringLiteral("DevSelect"));
        list->showPopup();
        list->setCurrentIndex(0);
        list->hidePopup();
        QCoreApplication::processEvents();
        QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("RadioButtonM5M")), Qt::LeftButton);
    }
    void Click(const char* name) {
        QTest::mouseClick(window->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // What "Сохранить образ" gives for this window's table.
    QByteArray SavedImage(const QString& path) {
        dialogs.answers.push_back({path});
        Click("SaveBinBtn");
        return ReadFileBytes(path);
    }

    ScriptedOperator op;
    ScriptedDialogs dialogs;
    FileDiskAccess disks;
    std::unique_ptr<TFmain> window;
};

// Closes the window before the disks it was given go.
struct ClosedAtEnd {
    std::unique_ptr<TFmain>& window;
    ~ClosedAtEnd() { window.reset(); }
};

WriteFromWindow::TwoWindows WriteFromWindow::RecordInTwoWindowsAtOnce(DiskAccess& cards) {
    OperatorWithInterlude first;
    window = std::make_unique<TFmain>(&first, &dialogs, nullptr, &cards);
    const ClosedAtEnd closed{window};
    window->show();
    AddSamples();
    ChooseCard(0);
    QTest::mouseClick(Find<QRadioButton>("RadioButtonM6"), Qt::LeftButton);
    SecondWindow second(dir.filePath(QStringLiteral("second.img")));
    first.answers = {Answer::Yes};
    first.meanwhile = [&] { second.Click("B_rec"); };

    Click("B_rec");

    TwoWindows race{.firstTexts = first.Texts(), .secondTexts = second.op.Texts()};
    dialogs.answers.push_back({dir.filePath(QStringLiteral("first.bix"))});
    Click("SaveBinBtn");
    race.firstImage = ReadFileBytes(dir.filePath(QStringLiteral("first.bix")));
    race.secondImage = second.SavedImage(dir.filePath(QStringLiteral("second.bix")));
    second.window.reset();
    return race;
}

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

// The first window must still write its own image, though the second built and wrote in between.
TEST_F(WriteFromWindow, TwoWindowsRecordingAtOnceEachWriteTheirOwnImage) {
    const TwoWindows race = RecordInTwoWindowsAtOnce(disks);

    EXPECT_EQ(race.firstTexts,
              (std::vector<std::string>{"Устройство 1 содержит файлы на диске E:\n Продолжить?", "Готово"}));
    EXPECT_EQ(race.secondTexts, std::vector<std::string>{"Готово"});
    ASSERT_GT(race.firstImage.size(), 64 * 512);
    ASSERT_GT(race.secondImage.size(), 64 * 512);
    ASSERT_NE(race.firstImage, race.secondImage);
    EXPECT_EQ(ReadFileBytes(card).left(race.firstImage.size()), race.firstImage);
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("second.img"))).left(race.secondImage.size()),
              race.secondImage);
    // Each build's own file is gone; the last one written is kept under the usual name.
    EXPECT_EQ(QDir(TempDirectory).entryList(QDir::Files), QStringList{QStringLiteral("romsound.bix")});
}

// "Записать" reads the card back before it says "Готово": the status reads "Проверка..." while the
// bar counts the pieces read, and a card that gives one byte otherwise gets the error box, never "Готово".
TEST_F(WriteFromWindow, RecordSaysDoneOnlyOnceTheCardReadsBackAsTheImage) {
    struct Snapshot : ScriptedOperator {
        FileDiskAccess* disks = nullptr;
        QProgressBar* bar = nullptr;
        std::vector<std::string> callsAtDone;
        std::vector<int> barWhileVerifying;
        bool verifying = false;
        Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                           MessageButtons buttons) override {
            if (text == "Готово") callsAtDone = disks->Calls();
            return ScriptedOperator::ShowMessage(text, caption, icon, buttons);
        }
        void ShowStatus(const std::string& text) override {
            verifying = text == "Проверка...";
            ScriptedOperator::ShowStatus(text);
        }
        void SetProgress(std::uint32_t position) override {
            ScriptedOperator::SetProgress(position);
            if (verifying) barWhileVerifying.push_back(int(position));
        }
    };
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "a card with one bad byte" : "a good card");
        Snapshot snapshot;
        snapshot.disks = &disks;
        disks.flippedByte = faulty ? std::optional<std::uint64_t>(40000) : std::nullopt;
        WriteFile(card, QByteArray(CardFileBytes, CardFill));
        window = std::make_unique<TFmain>(&snapshot, &dialogs, nullptr, &disks);
        const ClosedAtEnd closed{window};
        window->show();
        AddSamples();
        ChooseCard(0);
        QTest::mouseClick(Find<QRadioButton>("RadioButtonM6"), Qt::LeftButton);
        snapshot.answers = {Answer::Yes};
        disks.ClearCalls();

        Click("B_rec");

        const QByteArray image = ReadFileBytes(TempDirectory + QStringLiteral("romsound.bix"));
        ASSERT_GT(image.size(), 40000);
        const std::string readAll = "read \\\\.\\PhysicalDrive1 0 " + std::to_string(image.size());
        const auto statusFrom =
            std::find(snapshot.statuses.begin(), snapshot.statuses.end(), "Заливка голосов...");
        ASSERT_NE(statusFrom, snapshot.statuses.end());
        EXPECT_EQ(std::vector<std::string>(statusFrom, snapshot.statuses.end()),
                  (std::vector<std::string>{"Заливка голосов...", "Проверка...", ""}));
        const std::uint32_t pieces = std::uint32_t(image.size() + 16383) / 16384;
        // Counted up to the pieces read; the bad card stops before the first stretch is through.
        const std::vector<int> counted{0, int(pieces), int(pieces), 0};
        const std::vector<int> stopped{0, 0};
        EXPECT_EQ(snapshot.barWhileVerifying, faulty ? stopped : counted);
        ASSERT_EQ(snapshot.Texts().size(), 2u);
        if (!faulty) {
            EXPECT_EQ(snapshot.Texts()[1], "Готово");
            // By then the card had been read back over the image's whole length.
            EXPECT_NE(std::find(snapshot.callsAtDone.begin(), snapshot.callsAtDone.end(), readAll),
                      snapshot.callsAtDone.end());
        } else {
            EXPECT_EQ(snapshot.Texts()[1],
                      "Карта не содержит записанного образа: отличие с байта 40000 (0,04 "
                      "Мбайт).\nКарта может быть неисправной или поддельной.");
            EXPECT_EQ(snapshot.messages[1].caption, "Ошибка");
            EXPECT_EQ(snapshot.messages[1].icon, MessageIcon::Error);
        }
        EXPECT_EQ(Find<QProgressBar>("progressb1")->value(), 0);
        EXPECT_FALSE(Find("StaticT2")->isVisible());
        window.reset();
    }
}

// The runtime folder, which desktops keep in memory and cap small, holds nothing of the image: a bank
// larger than it is built in the cache folder on disk and written. As root, with a small runtime
// folder of the test's own.
TEST_F(WriteFromWindow, BankLargerThanTheRuntimeFolderIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small runtime folder";
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    if (::mount("zaliv-run", runtime.toLocal8Bit().constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{runtime};
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    struct Restore {
        QByteArray value;
        ~Restore() {
            if (value.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", value);
        }
    } restore{oldRuntime};
    constexpr std::uint32_t VoiceBytes = 3 << 20;
    SoundFields big{.dataLength = VoiceBytes, .sampleCount = VoiceBytes * 2, .durationMs = 1000};
    big.data.assign(VoiceBytes, 0x5A);
    const QString voice = Sound(QStringLiteral("big.tlm"), big);
    Open();
    AddThroughDialog({voice});
    ChooseCard(0);
    QTest::mouseClick(Find<QRadioButton>("RadioButtonM5M"), Qt::LeftButton);
    op.answers = {Answer::Yes};

    Click("B_rec");

    EXPECT_EQ(op.Texts(),
              (std::vector<std::string>{"Устройство 1 содержит файлы на диске E:\n Продолжить?", "Готово"}));
    EXPECT_TRUE(TempDirectory.startsWith(dir.path() + QStringLiteral("/zaliv")))
        << TempDirectory.toStdString();
    const QByteArray image = ReadFileBytes(TempDirectory + QStringLiteral("romsound.bix"));
    ASSERT_EQ(image.size(), 64 * 512 + (VoiceBytes + 512));
    EXPECT_EQ(ReadFileBytes(card).left(image.size()), image);
    EXPECT_TRUE(QDir(runtime).isEmpty());
}

// With no room for the image where it is built, "Записать" says how much it needs and how much there
// is, before anything is built or touched. As root, with a full cache folder of the test's own.
TEST_F(WriteFromWindow, FullTemporaryDiskIsToldBeforeAnyBuild) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small cache folder";
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    if (::mount("zaliv-cache", cache.toLocal8Bit().constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{cache};
    BuildInTestFolder(cache);
    constexpr std::uint32_t VoiceBytes = 2 << 20;
    SoundFields big{.dataLength = VoiceBytes, .sampleCount = VoiceBytes * 2, .durationMs = 1000};
    big.data.assign(VoiceBytes, 0x5A);
    const QString voice = Sound(QStringLiteral("big.tlm"), big);
    Open();
    AddThroughDialog({voice});
    ChooseCard(0);
    QTest::mouseClick(Find<QRadioButton>("RadioButtonM5M"), Qt::LeftButton);
    {
        // The rest of the file system filled up, a byte at a time at the end.
        std::ofstream filler((cache + QStringLiteral("/filler")).toStdString(), std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    op = {};
    disks.ClearCalls();

    Click("B_rec");

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "Недостаточно места для временного образа в папке " + cache.toStdString() +
                                       "/zaliv/: нужно 3 Мбайт, свободно 0 Мбайт");
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(op.statuses.empty());
    EXPECT_TRUE(disks.Calls().empty());
    EXPECT_TRUE(QDir(TempDirectory).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ReadFileBytes(card), QByteArray(CardFileBytes, CardFill));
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

// Whatever is chosen that is no image file is refused at once with the same box: a pipe nobody writes
// to, a folder and a device are never waited on.
TEST_F(WriteFromWindow, BadImageFileIsAnErrorBox) {
    Open();
    ChooseCard(0);
    const QString pipe = dir.filePath(QStringLiteral("pipe.bix"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.bix"));
    QDir().mkpath(folder);
    for (const QString& chosen : {WriteFile(dir.filePath(QStringLiteral("x.bix")), "NOPE and more"), pipe,
                                  folder, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(chosen.toStdString());
        op = {};
        dialogs.answers.push_back({chosen});
        QElapsedTimer timer;
        timer.start();

        Click("LoadBinBtn");

        EXPECT_LT(timer.elapsed(), 10000) << "waited on it";  // a refusal takes milliseconds
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, "Файл неправильный");
        EXPECT_EQ(op.messages[0].caption, "Ошибка");
        EXPECT_EQ(op.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(window->sgrid->isVisible());
    }
    EXPECT_EQ(ReadFileBytes(card), QByteArray(CardFileBytes, CardFill));
}

// A ready image kept on the card's own mounted file system is refused with our message before the
// card is let go of: the card stays mounted, the image readable, the bar idle.
TEST_F(WriteFromWindow, LoadImageKeptOnTheCardItselfIsRefusedOnALoopDevice) {
    writer_loop::LoopCard loopCard;
    SKIP_WITHOUT(loopCard);
    LinuxDiskAccess linuxDisks(loopCard.roots);
    window = std::make_unique<TFmain>(&op, &dialogs, nullptr, &linuxDisks);
    const ClosedAtEnd closed{window};
    window->show();
    ChooseCard(0);
    QByteArray image(40000, 'i');
    image.replace(0, 4, "TOLM");
    const QString onCard =
        WriteFile(QString::fromStdString(loopCard.mountPoint) + QStringLiteral("/ready.bix"), image);
    // (The card's bytes are not compared: the fresh file system still initialises its tables in the
    // background. That it stays mounted with the image on it shows it was never let go of.)
    dialogs.answers.push_back({onCard});

    Click("LoadBinBtn");

    EXPECT_EQ(op.Texts(),
              std::vector<std::string>{"Файл образа находится на выбранной карте и пропадет вместе с ее "
                                       "файлами. Скопируйте его на другой диск и повторите"});
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_TRUE(loopCard.Mounted());
    EXPECT_EQ(ReadFileBytes(onCard), image);
    const auto* bar = Find<QProgressBar>("progressb1");
    EXPECT_GT(bar->maximum(), 0);  // a bar of maximum 0 would show busy for ever
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(Find("StaticT2")->isVisible());
    EXPECT_TRUE(window->sgrid->isVisible());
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

// The same race with the first window writing a real disk: the loop card holds the first window's own
// image, read back from the device.
TEST_F(WriteFromWindow, TwoWindowsRecordingAtOnceOnALoopDevice) {
    writer_loop::LoopCard loopCard;
    SKIP_WITHOUT(loopCard);
    LinuxDiskAccess linuxDisks(loopCard.roots);
    const TwoWindows race = RecordInTwoWindowsAtOnce(linuxDisks);

    ASSERT_EQ(race.firstTexts.size(), 2u);
    EXPECT_EQ(race.firstTexts[1], "Готово");
    EXPECT_EQ(race.secondTexts, std::vector<std::string>{"Готово"});
    ASSERT_GT(race.firstImage.size(), 64 * 512);
    ASSERT_NE(race.firstImage, race.secondImage);
    ::sync();
    EXPECT_EQ(QByteArray::fromStdString(
                  writer_loop::ReadFileBytes(loopCard.backing, std::size_t(race.firstImage.size()))),
              race.firstImage);
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("second.img"))).left(race.secondImage.size()),
              race.secondImage);
}

}  // namespace
