// The fault paths of "Записать" from the table to the card: a full disk under the image, a card that
// refuses a piece, vanishes or is swapped while the image is built, and what stands where the
// temporary image goes. Each ends with the program's message, never with "Готово", and leaves no
// half-made image behind.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

#include "device/discovery.h"
#include "device/file_disk_access.h"
#include "device/temp_directory.h"
#include "device/writer.h"
#include "image/builder.h"
#include "support/file_size_limit.h"
#include "support/forwarding_disks.h"
#include "support/scripted_operator.h"
#include "support/sound_fixture.h"
#include "voices/voice_table.h"

using ::testing::Contains;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t CardFill = 0xEE;            // what a card holds before it is written
constexpr std::uint32_t CardSectors = 256 * 2048;  // 256 MiB: no size warning

Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A card that goes wrong at a chosen piece: it refuses that piece (and would take the later ones),
// or it is pulled out there, after which it answers nothing and its volume is gone.
class FailingCards : public ForwardingDiskAccess {
  public:
    explicit FailingCards(FileDiskAccess& inner) : ForwardingDiskAccess(inner), inner_(inner) {}

    int refuseWrite = -1;    // the write (counted from 0) that is refused
    int vanishAtWrite = -1;  // the write at which the card is pulled out
    int writes = 0;          // writes that reached the card
    bool vanished = false;

    OpenedDisk OpenDisk(const std::string& path, DiskMode mode) override {
        OpenedDisk opened = inner_.OpenDisk(path, mode);
        if (opened.disk) opened.disk = std::make_unique<Card>(*this, std::move(opened.disk));
        return opened;
    }

  private:
    class Card : public ForwardingDiskHandle {
      public:
        Card(FailingCards& cards, DiskHandlePtr inner)
            : ForwardingDiskHandle(std::move(inner)), cards_(cards) {}

        bool CheckMedia() override { return !cards_.vanished && ForwardingDiskHandle::CheckMedia(); }
        std::optional<DiskGeometry> GetGeometry() override {
            return cards_.vanished ? std::nullopt : ForwardingDiskHandle::GetGeometry();
        }
        bool SeekDisk(std::uint32_t offset) override {
            return !cards_.vanished && ForwardingDiskHandle::SeekDisk(offset);
        }
        bool WriteDisk(std::span<const std::uint8_t> bytes) override {
            const int attempt = cards_.attempts_++;
            if (attempt == cards_.vanishAtWrite) {
                cards_.vanished = true;
                // The system forgets the card and its volume at once.
                cards_.inner_.SetDisks({});
            }
            if (cards_.vanished || attempt == cards_.refuseWrite) return false;
            ++cards_.writes;
            return ForwardingDiskHandle::WriteDisk(bytes);
        }
        bool WriteBehind() override { return !cards_.vanished && ForwardingDiskHandle::WriteBehind(); }
        bool FlushDisk() override { return !cards_.vanished && ForwardingDiskHandle::FlushDisk(); }
        void RereadDisk() override {
            if (!cards_.vanished) ForwardingDiskHandle::RereadDisk();
        }

      private:
        FailingCards& cards_;
    };

    FileDiskAccess& inner_;
    int attempts_ = 0;
};

class Faults : public ::testing::Test {
  protected:
    // Drive 0 is the system's; two further names make the count reach past drives 1 and 2, which
    // the scan probes, as on a machine with a few readers.
    Faults() {
        disks.Disks().reserve(8);
        disks.otherDeviceNames = {"PhysicalDrive0", "PhysicalDrive8", "PhysicalDrive9"};
    }

    std::string Path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // A sound file of dataLength 8-bit samples.
    QString Voice(const std::string& name, std::uint32_t dataLength) {
        return WriteSoundFile(QString::fromStdString(Path(name)),
                              {.dataLength = dataLength,
                               .sampleCount = dataLength,
                               .coding = 1,
                               .data = std::vector<std::uint8_t>(dataLength, 0x11)});
    }
    VoiceTable Table(const QStringList& paths) {
        VoiceTable table;
        ScriptedOperator quiet;
        for (const QString& p : paths) EXPECT_EQ(AddVoiceFile(table, p, quiet, [] {}), 1);
        RefreshVoiceTable(table);
        return table;
    }
    // A card of 256 MiB on drive number whose file holds fileSectors sectors of CardFill.
    FileDisk& AddCard(std::uint32_t number, std::uint32_t fileSectors = 4096) {
        const std::string path = Path("card" + std::to_string(number) + ".img");
        Store(path, Bytes(std::size_t{fileSectors} * 512, CardFill));
        disks.Disks().push_back({.number = number, .imagePath = path, .geometry = CardGeometry(CardSectors)});
        return disks.Disks().back();
    }
    static bool Untouched(const FileDisk& card) {
        const Bytes b = Load(card.imagePath);
        return !b.empty() && std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == CardFill; });
    }
    // The card list as the window holds it, with the given drive selected.
    PhysicalDeviceList ListWithSelected(DiskAccess& access, std::uint32_t number) {
        PhysicalDeviceList list;
        ScanDevices(access, access.CountDiskNames(), list, {});
        for (std::size_t k = 0; k < list.entries.size(); ++k)
            if (list.entries[k].path == access.DiskPath(number)) list.selected = int(k);
        EXPECT_NE(list.selected, -1);
        return list;
    }
    // "Записать" past its limit check: the image built into the temporary file, then written to the
    // card selected at the moment the build ends.
    WriteOutcome Record(const VoiceTable& table, DeviceModel model, DiskAccess& access,
                        const PhysicalDeviceList& list, const BuildHooks& hooks = {}) {
        if (!BuildImage(table, model, image, op, hooks)) return WriteOutcome::Failed;
        return WriteImageToCard(access, list.SelectedPath(), image.toStdString(), op);
    }

    QTemporaryDir dir;
    QString image = dir.filePath("romsound.bix");
    FileDiskAccess disks;
    ScriptedOperator op;
};

}  // namespace

// The image's disk fills up exactly at the last byte of the image, whatever the model writes last
// (a voice, or the built-in timer sound of Model6): the build fails, the file is deleted and the card
// never touched. An image that just fits is built and written.
TEST_F(Faults, ImageDiskFullAtItsLastByteLeavesNoImageAndNoDone) {
    const VoiceTable table = Table({Voice("a.tlm", 3000), Voice("b.tlm", 70000)});
    for (const DeviceModel model : {DeviceModel::Model5M, DeviceModel::Model6, DeviceModel::Model56}) {
        SCOPED_TRACE(int(model));
        op = {};
        ASSERT_TRUE(BuildImage(table, model, image, op));
        const qint64 size = QFile(image).size();
        ASSERT_TRUE(QFile::remove(image));
        disks.Disks().clear();
        FileDisk& card = AddCard(1, 4096);
        const PhysicalDeviceList list = ListWithSelected(disks, 1);

        WriteOutcome outcome;
        {
            FileSizeLimit full{rlim_t(size - 1)};
            outcome = Record(table, model, disks, list);
        }
        EXPECT_EQ(outcome, WriteOutcome::Failed);
        EXPECT_EQ(op.Texts(), std::vector<std::string>{"Ошибка записи файла образа"});
        EXPECT_FALSE(QFile::exists(image));
        EXPECT_FALSE(op.statusShown);
        EXPECT_TRUE(Untouched(card));

        op = {};
        {
            FileSizeLimit justEnough{rlim_t(size)};
            EXPECT_TRUE(BuildImage(table, model, image, op));
        }
        EXPECT_EQ(QFile(image).size(), size);
        EXPECT_EQ(WriteImageToCard(disks, list.SelectedPath(), image.toStdString(), op), WriteOutcome::Done);
        EXPECT_THAT(op.Texts(), Contains("Готово"));
    }
}

// A real full disk: the temporary folder on a small memory file system (needs root).
TEST_F(Faults, ImageOnARealFullDiskIsDeleted) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string small = Path("small");
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString onSmall = QString::fromStdString(small + "/romsound.bix");
    const VoiceTable table = Table({Voice("a.tlm", 100000), Voice("b.tlm", 100000)});

    const bool built = BuildImage(table, DeviceModel::Model56, onSmall, op);
    const bool left = QFile::exists(onSmall);
    ::umount2(small.c_str(), MNT_DETACH);

    EXPECT_FALSE(built);
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Ошибка записи файла образа"});
    EXPECT_FALSE(left);
}

// A card that refuses a piece in the middle, or is pulled out in the middle of the write: the write
// stops there with "Ошибка записи в устройство", the pieces before it are on the card and nothing
// after, the card is closed and the window back at rest.
TEST_F(Faults, CardFailingInTheMiddleOfTheWriteStopsThereWithoutDone) {
    const VoiceTable table = Table({Voice("a.tlm", 40000), Voice("b.tlm", 40000)});
    struct Case {
        const char* what;
        int refuse;
        int vanish;
    };
    const Case cases[] = {
        {"refuses the third piece", 2, -1},
        {"pulled out at the third piece", -1, 2},
        {"pulled out at the first piece", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disks.Disks().clear();
        op = {};
        FileDisk& card = AddCard(1);
        fs::create_directories(Path("volume"));
        card.volumes.push_back({"E", Path("volume")});
        const std::string cardFile = card.imagePath;
        FailingCards access(disks);
        access.refuseWrite = c.refuse;
        access.vanishAtWrite = c.vanish;
        const PhysicalDeviceList list = ListWithSelected(access, 1);

        EXPECT_EQ(Record(table, DeviceModel::Model5M, access, list), WriteOutcome::Failed);

        EXPECT_THAT(op.Texts(), Not(Contains("Готово")));
        ASSERT_FALSE(op.messages.empty());
        EXPECT_EQ(op.messages.back().text, "Ошибка записи в устройство");
        EXPECT_EQ(op.messages.back().caption, "Ошибка");
        // No piece after the failing one was tried.
        EXPECT_EQ(access.writes, std::max(c.refuse, c.vanish));
        const Bytes onCard = Load(cardFile);
        const Bytes built = Load(image.toStdString());
        const std::size_t done = std::size_t(access.writes) * PieceBytes;
        ASSERT_GT(built.size(), 3 * PieceBytes);
        EXPECT_TRUE(std::equal(built.begin(), built.begin() + std::ptrdiff_t(done), onCard.begin()));
        EXPECT_TRUE(std::all_of(onCard.begin() + std::ptrdiff_t(done), onCard.end(),
                                [](std::uint8_t b) { return b == CardFill; }));
        EXPECT_EQ(disks.OpenDisks(), 0);
        EXPECT_FALSE(op.statusShown);
        EXPECT_EQ(op.progress.back(), 0u);
    }
}

// A device change arrives while the image is built (the window lets pending events run once per
// voice, and the card list is rebuilt). The write goes to the card chosen, or to none: never to a
// card that came in meanwhile.
TEST_F(Faults, DeviceChangeDuringTheBuildNeverRedirectsTheWrite) {
    const VoiceTable table = Table({Voice("a.tlm", 2000), Voice("b.tlm", 2000), Voice("c.tlm", 2000)});
    struct Case {
        const char* what;
        std::function<void()> change;
        bool written;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"the card pulled out", [this] { disks.Disks().erase(disks.Disks().begin()); }, false},
        {"the card pulled out and another put in",
         [this] {
             disks.Disks().erase(disks.Disks().begin());
             AddCard(2);
         },
         false},
        {"another card put in beside it", [this] { AddCard(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disks.Disks().clear();
        op = {};
        const std::string chosen = AddCard(1).imagePath;
        PhysicalDeviceList list = ListWithSelected(disks, 1);
        BuildHooks hooks;
        hooks.voiceReached = [&](int row, int) {
            if (row == 2) {
                c.change();
                ScanDevices(disks, disks.CountDiskNames(), list, {});
            }
            return true;
        };

        const WriteOutcome outcome = Record(table, DeviceModel::Model56, disks, list, hooks);

        for (const FileDisk& d : disks.Disks()) {
            if (d.imagePath != chosen) {
                EXPECT_TRUE(Untouched(d)) << d.imagePath;
            }
        }
        if (c.written) {
            EXPECT_EQ(outcome, WriteOutcome::Done);
            EXPECT_THAT(op.Texts(), Contains("Готово"));
            const Bytes built = Load(image.toStdString());
            const Bytes onCard = Load(chosen);
            EXPECT_TRUE(std::equal(built.begin(), built.end(), onCard.begin()));
        } else {
            EXPECT_EQ(outcome, WriteOutcome::Unavailable);
            EXPECT_EQ(op.Texts(), std::vector<std::string>{"Устройство недоступно"});
            EXPECT_TRUE(Untouched(FileDisk{.imagePath = chosen}));
        }
    }
}

// A voice file removed after it was added: the build ends with its message, no image is left and
// the card is never opened.
TEST_F(Faults, VoiceRemovedAfterAddingNeverReachesTheCard) {
    const QString gone = Voice("gone.tlm", 1000);
    const VoiceTable table = Table({Voice("a.tlm", 1000), gone});
    ASSERT_TRUE(QFile::remove(gone));
    FileDisk& card = AddCard(1);
    const PhysicalDeviceList list = ListWithSelected(disks, 1);
    disks.ClearCalls();

    EXPECT_EQ(Record(table, DeviceModel::Model6, disks, list), WriteOutcome::Failed);

    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Файл " + gone.toStdString() + " не найден"});
    EXPECT_FALSE(QFile::exists(image));
    EXPECT_TRUE(disks.Calls().empty());
    EXPECT_TRUE(Untouched(card));
}

// Whatever stands where "romsound.bix" goes is never built into: the build has a fresh file of its
// own, which then takes that name; nothing it pointed at is written and nothing blocks the build.
TEST_F(Faults, WhateverStandsUnderTheTemporaryImageNameIsReplacedNotFollowed) {
    const std::string folder = Path("private/");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string victim = Path("victim.txt");
    const std::string target = folder + TempImageName;
    struct Case {
        const char* what;
        std::function<bool()> plant;
        bool needsRoot = false;  // another user's file can only be made by root
    };
    const Case cases[] = {
        {"a link to another file", [&] { return ::symlink(victim.c_str(), target.c_str()) == 0; }},
        {"a link to nowhere", [&] { return ::symlink(Path("nowhere/x").c_str(), target.c_str()) == 0; }},
        {"a named pipe, which an ordinary open would wait on",
         [&] { return ::mkfifo(target.c_str(), 0600) == 0; }},
        {"a folder", [&] { return ::mkdir(target.c_str(), 0700) == 0; }},
        {"another user's file",
         [&] {
             Store(target, {1, 2, 3});
             return ::chown(target.c_str(), 65534, 65534) == 0;
         },
         true},
    };
    const VoiceTable table = Table({Voice("a.tlm", 600)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(victim, {'k', 'e', 'e', 'p'});
        fs::remove_all(target);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped, needs root: " << c.what << "\n";
            continue;
        }
        ASSERT_TRUE(c.plant());

        const std::string built = CreateTempImage(folder);
        ASSERT_FALSE(built.empty());
        EXPECT_NE(built, target);
        EXPECT_TRUE(BuildImage(table, DeviceModel::Model5M, QString::fromStdString(built), op));
        const Bytes image = Load(built);
        KeepTempImage(built, folder);

        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(Load(target), image);
        EXPECT_FALSE(fs::exists(built));
        EXPECT_EQ(Load(victim), (Bytes{'k', 'e', 'e', 'p'}));
        EXPECT_FALSE(fs::exists(Path("nowhere")));
    }
}
