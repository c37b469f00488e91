// The writer over file-backed cards: what reaches the card, in what pieces, with which questions and
// messages, and what is left alone when the operator says no or something fails.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/file_disk_access.h"
#include "device/writer.h"
#include "support/scripted_operator.h"
#include "support/temp_folder.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint8_t CardFill = 0xEE;  // what a card holds before it is written

void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream out(TempFolder::Native(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Load(const std::string& path) {
    std::ifstream in(TempFolder::Native(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image of n bytes: "TOLM", then bytes that tell their own offset.
Bytes Image(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const char magic[] = "TOLM";
    std::copy_n(magic, std::min<std::size_t>(4, n), b.begin());
    return b;
}

constexpr std::uint32_t Mebibytes(std::uint32_t m) {
    return m * 2048;
}

class WriterTest : public ::testing::Test {
  protected:
    // Cards are handed out by reference; the list must not move while a test holds them.
    WriterTest() { disks.Disks().reserve(16); }

    // A card on drive number, of the given size in sectors; its file holds fileSectors sectors of
    // CardFill (the geometry, not the file, says where the card ends).
    FileDisk& AddCard(std::uint32_t number, std::uint32_t sectors, std::uint32_t fileSectors = 80) {
        const std::string path = Path(std::to_string(number) + ".img");
        Store(path, Bytes(std::size_t{fileSectors} * 512, CardFill));
        disks.Disks().push_back({.number = number, .imagePath = path, .geometry = CardGeometry(sectors)});
        return disks.Disks().back();
    }
    // A volume of the card whose root holds the given entries (names ending in '/' are folders).
    void AddVolume(FileDisk& card, const std::string& name, const std::vector<std::string>& entries) {
        const std::string root = Path("root" + std::to_string(++volumeRoots) + "-" + name);
        std::filesystem::create_directory(TempFolder::Native(root));
        for (const std::string& e : entries) {
            if (e.ends_with('/'))
                std::filesystem::create_directory(TempFolder::Native(root + "/" + e));
            else
                Store(root + "/" + e, {1, 2, 3});
        }
        card.volumes.push_back({name, root});
    }
    std::string StoreImage(const Bytes& bytes) {
        const std::string path = Path("image.bix");
        Store(path, bytes);
        return path;
    }
    std::string Path(const std::string& name) const { return dir / name; }

    WriteOutcome Write(std::uint32_t number, const std::string& image, const WriteOptions& options = {}) {
        return WriteImageToCard(disks, PhysicalDrivePath(number), image, op, options);
    }
    static std::string PhysicalDrivePath(std::uint32_t number) {
        return "\\\\.\\PhysicalDrive" + std::to_string(number);
    }

    TempFolder dir;
    int volumeRoots = 0;
    FileDiskAccess disks;
    ScriptedOperator op;
};

std::vector<std::string> CallsStartingWith(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
}

}  // namespace

TEST_F(WriterTest, ImageGoesToTheCardFromByteZeroInPiecesAndNothingBeyondIt) {
    struct Case {
        std::size_t bytes;
        std::uint32_t pieces;
        std::vector<std::string> writes;
    };
    const std::string card = PhysicalDrivePath(1);
    const Case cases[] = {
        {1, 1, {"write " + card + " 1"}},
        {16384, 1, {"write " + card + " 16384"}},
        {33 * 512, 2, {"write " + card + " 16384", "write " + card + " 512"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        disks.Disks().clear();
        disks.ClearCalls();
        op = {};
        AddCard(1, Mebibytes(256));
        const Bytes image = Image(c.bytes);

        EXPECT_EQ(Write(1, StoreImage(image)), WriteOutcome::Done);

        EXPECT_EQ(op.progressMax, c.pieces);
        EXPECT_EQ(CallsStartingWith(disks.Calls(), "write "), c.writes);
        const Bytes onCard = Load(disks.Disks()[0].imagePath);
        ASSERT_EQ(onCard.size(), 80u * 512);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), onCard.begin()));
        EXPECT_TRUE(std::all_of(onCard.begin() + static_cast<std::ptrdiff_t>(c.bytes), onCard.end(),
                                [](std::uint8_t b) { return b == CardFill; }));
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, "Готово");
        EXPECT_EQ(op.messages[0].caption, "");
        EXPECT_EQ(op.messages[0].icon, MessageIcon::Information);
        EXPECT_EQ(op.statuses, (std::vector<std::string>{"Заливка голосов...", "Проверка...", ""}));
    }
}

TEST_F(WriterTest, CardIsLetGoOfLockedFlushedAndReadAfreshAroundTheCopy) {
    FileDisk& card = AddCard(3, Mebibytes(256));
    AddVolume(card, "E", {"old.txt"});
    const std::string path = PhysicalDrivePath(3);
    op.answers = {Answer::Yes};

    EXPECT_EQ(Write(3, StoreImage(Image(33 * 512))), WriteOutcome::Done);

    EXPECT_THAT(disks.Calls(),
                ElementsAre("open " + path + " rw", "unmount 3", "lock " + path, "seek " + path + " 0",
                            "write " + path + " 16384", "write " + path + " 512", "flush " + path,
                            "read " + path + " 0 16896", "reread " + path, "close " + path, "dismount 3 E"));
    EXPECT_EQ(disks.OpenDisks(), 0);
}

TEST_F(WriterTest, LongImageIsPushedOutEveryFewMebibytesAndTheBarEndsOnlyAfterTheFlush) {
    AddCard(1, Mebibytes(256));
    const std::uint32_t pieces = 2 * WriteBehindPieces + 44;
    Write(1, StoreImage(Image(std::size_t{pieces} * PieceBytes)));

    // The writes between one push and the next, and what ended each stretch.
    std::vector<std::string> stretches;
    int writes = 0;
    for (const std::string& c : disks.Calls()) {
        if (c.rfind("write ", 0) == 0) ++writes;
        if (c.rfind("writebehind ", 0) == 0 || c.rfind("flush ", 0) == 0) {
            stretches.push_back(c.substr(0, c.find(' ')) + " after " + std::to_string(writes));
            writes = 0;
        }
    }
    const std::string every = std::to_string(WriteBehindPieces);
    EXPECT_THAT(stretches,
                ElementsAre("writebehind after " + every, "writebehind after " + every, "flush after 44"));

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < pieces; i += ProgressEveryPieces) expected.push_back(i);
    expected.push_back(pieces);
    // Then the reading back, from 0, a mebibyte (64 pieces) at a time.
    expected.push_back(0);
    for (std::uint32_t i = ReadPieces; i < pieces; i += ReadPieces) expected.push_back(i);
    expected.push_back(pieces);
    expected.push_back(pieces);
    expected.push_back(0);
    EXPECT_EQ(op.progressMax, pieces);
    EXPECT_EQ(op.progress, expected);
}

TEST_F(WriterTest, CheckImageFileWantsTheMagicAndCountsWholeSectors) {
    struct Case {
        Bytes bytes;
        std::uint32_t sectors;
    };
    const Case cases[] = {
        {{'T', 'O', 'L', 'M'}, 1},
        {Image(512), 1},
        {Image(513), 2},
        {Image(33 * 512), 33},
        {{'T', 'O', 'L'}, 0},
        {{}, 0},
        {{'t', 'O', 'L', 'M', 0, 0}, 0},
        {{'X', 'T', 'O', 'L', 'M'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(CheckImageFile(StoreImage(c.bytes)), c.sectors);
    }
    EXPECT_EQ(CheckImageFile(Path("missing.bix")), 0u);
}

TEST_F(WriterTest, UnusualCardSizesAreWarnedAndCancelClosesTheCardUnwritten) {
    struct Case {
        std::uint32_t mebibytes;
        bool warned;
    };
    for (const Case c : {Case{99, true}, Case{100, false}, Case{2048, false}, Case{2049, true}}) {
        SCOPED_TRACE(c.mebibytes);
        for (const Answer answer : {Answer::Ok, Answer::Cancel}) {
            disks.Disks().clear();
            disks.ClearCalls();
            op = {};
            op.answers = {answer};
            AddCard(1, Mebibytes(c.mebibytes), 40);
            const std::string path = PhysicalDrivePath(1);

            const WriteOutcome outcome = Write(1, StoreImage(Image(1000)));

            if (!c.warned) {
                EXPECT_EQ(outcome, WriteOutcome::Done);
                EXPECT_THAT(op.Texts(), ElementsAre("Готово"));
                break;
            }
            ASSERT_FALSE(op.messages.empty());
            EXPECT_EQ(op.messages[0].text,
                      "Нестандартный объем памяти: " + std::to_string(c.mebibytes) + " Мб");
            EXPECT_EQ(op.messages[0].caption, "Предупреждение");
            EXPECT_EQ(op.messages[0].icon, MessageIcon::Warning);
            EXPECT_EQ(op.messages[0].buttons, MessageButtons::OkCancel);
            if (answer == Answer::Cancel) {
                EXPECT_EQ(outcome, WriteOutcome::Declined);
                EXPECT_EQ(op.messages.size(), 1u);
                EXPECT_THAT(disks.Calls(), ElementsAre("open " + path + " rw", "close " + path));
                EXPECT_EQ(Load(disks.Disks()[0].imagePath), Bytes(40 * 512, CardFill));
            } else {
                EXPECT_EQ(outcome, WriteOutcome::Done);
                EXPECT_EQ(op.Texts().back(), "Готово");
            }
        }
    }
}

TEST_F(WriterTest, OnlyARootHoldingSomethingRaisesTheFilesQuestion) {
    struct Case {
        std::vector<std::string> rootEntries;
        bool asked;
    };
    for (const Case& c : {Case{{}, false}, Case{{"empty/"}, true}, Case{{"voice.tlm"}, true}}) {
        SCOPED_TRACE(c.rootEntries.size());
        disks.Disks().clear();
        disks.ClearCalls();
        op = {};
        FileDisk& card = AddCard(1, Mebibytes(256));
        AddVolume(card, "E", c.rootEntries);

        EXPECT_EQ(Write(1, StoreImage(Image(600))), WriteOutcome::Done);

        EXPECT_EQ(op.messages.size(), c.asked ? 2u : 1u);
        if (c.asked) {
            EXPECT_EQ(op.messages[0].text, "Устройство 1 содержит файлы на диске E:\n Продолжить?");
        }
        EXPECT_THAT(CallsStartingWith(disks.Calls(), "dismount "), ElementsAre("dismount 1 E"));
    }
}

TEST_F(WriterTest, CardOnDrive12IsAskedAboutByItsOwnNumberAndFirstVolume) {
    FileDisk& other = AddCard(1, Mebibytes(256));
    AddVolume(other, "D", {"other.txt"});
    FileDisk& card = AddCard(12, Mebibytes(512));
    AddVolume(card, "F", {"a.txt"});
    AddVolume(card, "G", {"b.txt"});
    op.answers = {Answer::Yes};

    EXPECT_EQ(FindCardVolumes(disks, 12), (std::vector<std::string>{"F", "G"}));
    EXPECT_EQ(Write(12, StoreImage(Image(600))), WriteOutcome::Done);

    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].text, "Устройство 12 содержит файлы на диске F:\n Продолжить?");
    EXPECT_EQ(op.messages[0].caption, "Предупреждение");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_THAT(CallsStartingWith(disks.Calls(), "dismount "), ElementsAre("dismount 12 F"));
    EXPECT_THAT(CallsStartingWith(disks.Calls(), "unmount "), ElementsAre("unmount 12"));
    EXPECT_EQ(Load(other.imagePath), Bytes(80 * 512, CardFill));
}

TEST_F(WriterTest, NoToTheFilesQuestionClosesTheCardUntouched) {
    FileDisk& card = AddCard(2, Mebibytes(256));
    AddVolume(card, "E", {"keep.txt"});
    op.answers = {Answer::No};

    EXPECT_EQ(Write(2, StoreImage(Image(600))), WriteOutcome::Declined);

    EXPECT_EQ(op.messages.size(), 1u);
    EXPECT_THAT(disks.Calls(), ElementsAre("open \\\\.\\PhysicalDrive2 rw", "close \\\\.\\PhysicalDrive2"));
    EXPECT_TRUE(op.statuses.empty());
    EXPECT_EQ(Load(card.imagePath), Bytes(80 * 512, CardFill));
}

TEST_F(WriterTest, CardWithoutVolumesIsWrittenWithoutQuestionOrDismount) {
    AddCard(1, Mebibytes(256));
    EXPECT_EQ(Write(1, StoreImage(Image(600))), WriteOutcome::Done);
    EXPECT_THAT(op.Texts(), ElementsAre("Готово"));
    EXPECT_TRUE(CallsStartingWith(disks.Calls(), "dismount ").empty());
}

TEST_F(WriterTest, UnavailableCardsTouchNothing) {
    struct Case {
        const char* what;
        std::string devicePath;
        WriteOutcome outcome;
        std::string text;
    };
    FileDisk& card = AddCard(4, Mebibytes(256));
    disks.disksWithoutRights = {5};
    // A card whose files would be asked about, were it writable: it is never asked about.
    AddVolume(AddCard(5, Mebibytes(256)), "E", {"keep.txt"});
    disks.busyDisks = {6};
    AddCard(6, Mebibytes(256));
    AddCard(7, Mebibytes(256)).mediumPresent = false;
    disks.disksThatMayNotUnmount = {8};
    AddCard(8, Mebibytes(256));
    AddCard(10, Mebibytes(256)).geometry.mediaType = FixedMediaType;
    card.openable = false;
    const std::string unavailable = "Устройство недоступно";
    const Case cases[] = {
        {"nothing selected", "", WriteOutcome::Unavailable, unavailable},
        {"cannot be opened", PhysicalDrivePath(4), WriteOutcome::Unavailable, unavailable},
        {"no rights", PhysicalDrivePath(5), WriteOutcome::NoRights, unavailable},
        {"volume busy", PhysicalDrivePath(6), WriteOutcome::Busy,
         unavailable + "\nКарта занята: закройте программы, открывшие файлы на карте, и повторите."},
        {"no geometry", PhysicalDrivePath(7), WriteOutcome::Unavailable, unavailable},
        {"this user may not unmount", PhysicalDrivePath(8), WriteOutcome::MayNotUnmount,
         unavailable + "\nНет прав отключить файловую систему карты: отключите ее том в файловом менеджере и "
                       "повторите."},
        {"not a card", PhysicalDrivePath(9), WriteOutcome::Unavailable, unavailable},
        {"a fixed disk", PhysicalDrivePath(10), WriteOutcome::Unavailable, unavailable},
    };
    const std::string image = StoreImage(Image(600));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disks.ClearCalls();
        op = {};
        EXPECT_EQ(WriteImageToCard(disks, c.devicePath, image, op), c.outcome);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, c.text);
        EXPECT_EQ(op.messages[0].caption, "Ошибка");
        EXPECT_EQ(op.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(CallsStartingWith(disks.Calls(), "write ").empty());
        EXPECT_TRUE(CallsStartingWith(disks.Calls(), "seek ").empty());
        EXPECT_EQ(disks.OpenDisks(), 0);
        if (c.devicePath.empty()) {
            EXPECT_TRUE(disks.Calls().empty());
        }
    }
    for (const FileDisk& d : disks.Disks()) EXPECT_EQ(Load(d.imagePath), Bytes(80 * 512, CardFill));
}

TEST_F(WriterTest, ImagePastTheCardsEndStopsAtTheFirstRefusedPiece) {
    FileDisk& card = AddCard(1, 40, 40);  // room for one piece and 8 sectors of the next
    AddVolume(card, "E", {});
    const Bytes image = Image(3 * PieceBytes);

    EXPECT_EQ(Write(1, StoreImage(image)), WriteOutcome::Failed);

    EXPECT_EQ(op.Texts(),
              (std::vector<std::string>{"Нестандартный объем памяти: 0 Мб", "Ошибка записи в устройство"}));
    EXPECT_EQ(op.messages[1].caption, "Ошибка");
    EXPECT_EQ(op.messages[1].icon, MessageIcon::Error);
    EXPECT_EQ(CallsStartingWith(disks.Calls(), "write ").size(), 2u);
    const Bytes onCard = Load(card.imagePath);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + PieceBytes, onCard.begin()));
    EXPECT_TRUE(
        std::all_of(onCard.begin() + PieceBytes, onCard.end(), [](std::uint8_t b) { return b == CardFill; }));
    // The card is closed, read afresh and its volume dismounted all the same; the bar is back at 0.
    EXPECT_THAT(CallsStartingWith(disks.Calls(), "reread "), ElementsAre("reread " + PhysicalDrivePath(1)));
    EXPECT_EQ(disks.Calls().back(), "dismount 1 E");
    EXPECT_EQ(op.progress.back(), 0u);
    EXPECT_FALSE(op.statusShown);
}

TEST_F(WriterTest, FailedFlushIsAWriteErrorAndNeverDone) {
    struct Case {
        std::uint32_t pieces;
        std::size_t writes;  // the copy stops at the first refused push
    };
    for (const Case c : {Case{3, 3}, Case{WriteBehindPieces + 5, WriteBehindPieces}}) {
        SCOPED_TRACE(c.pieces);
        disks.Disks().clear();
        disks.ClearCalls();
        op = {};
        AddCard(1, Mebibytes(256));
        disks.flushFails = true;

        EXPECT_EQ(Write(1, StoreImage(Image(std::size_t{c.pieces} * PieceBytes))), WriteOutcome::Failed);

        EXPECT_THAT(op.Texts(), ElementsAre("Ошибка записи в устройство"));
        EXPECT_EQ(CallsStartingWith(disks.Calls(), "write ").size(), c.writes);
        // The bar never claimed the end: the data did not get there.
        EXPECT_EQ(std::count(op.progress.begin(), op.progress.end(), c.pieces), 0);
        EXPECT_EQ(op.progress.back(), 0u);
    }
}

TEST_F(WriterTest, EmptyOrMissingImageWritesNothingAndSaysNothing) {
    FileDisk& card = AddCard(1, Mebibytes(256));
    AddVolume(card, "E", {});
    for (const std::string& image : {StoreImage({}), Path("missing.bix")}) {
        SCOPED_TRACE(image);
        disks.ClearCalls();
        op = {};
        EXPECT_EQ(Write(1, image), WriteOutcome::Failed);
        EXPECT_TRUE(op.messages.empty());
        EXPECT_TRUE(CallsStartingWith(disks.Calls(), "write ").empty());
        EXPECT_EQ(disks.Calls().back(), "dismount 1 E");
        EXPECT_EQ(disks.OpenDisks(), 0);
    }
}

// "Готово" only when the card reads back as the image. Each case is a card the writer cannot tell from
// a good one until it reads it back: a byte that does not hold, a counterfeit that keeps its first
// mebibyte and wraps the rest over it, a card that stops answering.
TEST_F(WriterTest, CardIsReadBackAndOnlyAnEqualCardIsDone) {
    struct Case {
        const char* what;
        void (*fault)(FileDiskAccess&);
        WriteOptions options;
        WriteOutcome outcome;
        std::vector<std::string> texts;
        // Reads of the card, at least and at most: it is read up to two stretches of 4 MiB ahead of
        // the comparison, and a stretch it refuses is read again a mebibyte at a time.
        std::size_t leastReads, mostReads;
    };
    const std::string bad = ".\nКарта может быть неисправной или поддельной.";
    const Case cases[] = {
        {"a good card", [](FileDiskAccess&) {}, {}, WriteOutcome::Done, {"Готово"}, 3, 3},
        {"one byte in the middle",
         [](FileDiskAccess& d) { d.flippedByte = 6234567; },
         {},
         WriteOutcome::NotVerified,
         {"Карта не содержит записанного образа: отличие с байта 6234567 (5,95 Мбайт)" + bad},
         2,
         3},
        {"a counterfeit that keeps 1 MiB",
         [](FileDiskAccess& d) { d.wrapBytes = 1 << 20; },
         {},
         WriteOutcome::NotVerified,
         {"Карта не содержит записанного образа: отличие с байта 0 (0,00 Мбайт)" + bad},
         1,
         3},
        {"reads fail from 6 MiB",
         [](FileDiskAccess& d) { d.failedReadByte = 6 << 20; },
         {},
         WriteOutcome::NotVerified,
         {"Карта не содержит записанного образа: она не читается с байта 6291456 (6,00 Мбайт)" + bad},
         5,
         5},
        {"not read back when asked not to",
         [](FileDiskAccess& d) { d.flippedByte = 1234567; },
         {.verify = false},
         WriteOutcome::Done,
         {"Готово"},
         0,
         0},
    };
    const Bytes image = Image((9 << 20) + 100);  // 9 MiB and a bit: three reads, the last a short one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disks = FileDiskAccess();
        disks.Disks().reserve(16);
        op = {};
        AddCard(1, Mebibytes(256), 8192);
        c.fault(disks);

        EXPECT_EQ(Write(1, StoreImage(image), c.options), c.outcome);

        EXPECT_EQ(op.Texts(), c.texts);
        EXPECT_EQ(op.messages.back().caption, c.outcome == WriteOutcome::Done ? "" : "Ошибка");
        const std::size_t reads = CallsStartingWith(disks.Calls(), "read ").size();
        EXPECT_GE(reads, c.leastReads);
        EXPECT_LE(reads, c.mostReads);
        const std::vector<std::string> verifying{"Заливка голосов...", "Проверка...", ""};
        const std::vector<std::string> writing{"Заливка голосов...", ""};
        EXPECT_EQ(op.statuses, c.options.verify ? verifying : writing);
        // The card is let go of and dismounted however the reading ended, and the bar is back at 0.
        EXPECT_EQ(disks.OpenDisks(), 0);
        EXPECT_EQ(op.progress.back(), 0u);
        EXPECT_FALSE(op.statusShown);
    }
    // The reads of a good card: from byte 0, four mebibytes at a time, the last one as long as the image.
    disks = FileDiskAccess();
    op = {};
    AddCard(1, Mebibytes(256), 8192);
    Write(1, StoreImage(image));
    const std::string card = PhysicalDrivePath(1);
    EXPECT_THAT(CallsStartingWith(disks.Calls(), "read "),
                ElementsAre("read " + card + " 0 4194304", "read " + card + " 4194304 4194304",
                            "read " + card + " 8388608 1048676"));
}

// An image kept on a volume of the card itself would be gone with the volume: refused with a message
// before anything is asked or touched. One on another card's volume is written as any other.
TEST_F(WriterTest, ImageOnAVolumeOfTheCardItselfIsRefusedBeforeAnythingIsTouched) {
    FileDisk& card = AddCard(1, Mebibytes(256));
    AddVolume(card, "E", {"voices.txt"});
    FileDisk& other = AddCard(2, Mebibytes(256));
    AddVolume(other, "F", {});
    const Bytes bytes = Image(600);
    const std::string onCard = card.volumes[0].root + "/sub/image.bix";
    std::filesystem::create_directory(TempFolder::Native(card.volumes[0].root + "/sub"));
    Store(onCard, bytes);
    const std::string onOther = other.volumes[0].root + "/image.bix";
    Store(onOther, bytes);

    EXPECT_EQ(Write(1, onCard), WriteOutcome::Failed);

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
              "Файл образа находится на выбранной карте и пропадет вместе с ее файлами. "
              "Скопируйте его на другой диск и повторите");
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(disks.Calls().empty());
    EXPECT_TRUE(op.statuses.empty());
    EXPECT_EQ(Load(card.imagePath), Bytes(80 * 512, CardFill));

    op = {};
    op.answers = {Answer::Yes};
    EXPECT_EQ(Write(1, onOther), WriteOutcome::Done);
    EXPECT_THAT(op.Texts(), ElementsAre("Устройство 1 содержит файлы на диске E:\n Продолжить?", "Готово"));
}

// Several cards with one command: every card is asked about before any is written (each through its
// own operator), then all are written at once; a card declined or failing stops none of the others.
TEST_F(WriterTest, SeveralCardsAreAskedAboutFirstThenWrittenSideBySide) {
    for (std::uint32_t n = 1; n <= 4; ++n) AddCard(n, Mebibytes(256), 8192);
    AddVolume(disks.Disks()[2], "G", {"keep.txt"});   // card 3 holds files; its operator says No
    disks.Disks()[3].geometry = CardGeometry(100);    // card 4 is too small for the image
    const Bytes image = Image(4 * PieceBytes + 100);  // more than card 4 holds
    const std::optional<ImageSource> source = ImageSource::Open(StoreImage(image));
    ASSERT_TRUE(source);
    std::vector<ScriptedOperator> ops(4);
    ops[2].answers = {Answer::No};
    std::vector<Operator*> voices;
    std::vector<std::string> paths;
    for (std::uint32_t n = 1; n <= 4; ++n) {
        voices.push_back(&ops[n - 1]);
        paths.push_back(PhysicalDrivePath(n));
    }

    const std::vector<WriteOutcome> outcomes = WriteImageToCards(disks, paths, *source, voices);

    EXPECT_THAT(outcomes, ElementsAre(WriteOutcome::Done, WriteOutcome::Done, WriteOutcome::Declined,
                                      WriteOutcome::Failed));
    EXPECT_THAT(ops[0].Texts(), ElementsAre("Готово"));
    EXPECT_THAT(ops[1].Texts(), ElementsAre("Готово"));
    EXPECT_THAT(ops[2].Texts(), ElementsAre("Устройство 3 содержит файлы на диске G:\n Продолжить?"));
    EXPECT_THAT(ops[3].Texts(),
                ElementsAre("Нестандартный объем памяти: 0 Мб", "Ошибка записи в устройство"));
    // Every card was opened before its questions, and every question and every opening came before
    // the first card was let go of and written.
    const std::vector<std::string>& calls = disks.Calls();
    const auto firstUnmount = std::find_if(calls.begin(), calls.end(),
                                           [](const std::string& c) { return c.rfind("unmount ", 0) == 0; });
    EXPECT_EQ(
        std::count_if(calls.begin(), firstUnmount, [](const std::string& c) { return c.ends_with(" rw"); }),
        4);
    for (const std::size_t i : {0u, 1u}) {
        const Bytes onCard = Load(disks.Disks()[i].imagePath);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), onCard.begin())) << i;
    }
    EXPECT_EQ(Load(disks.Disks()[2].imagePath), Bytes(8192 * 512, CardFill));
    EXPECT_EQ(disks.OpenDisks(), 0);
}
