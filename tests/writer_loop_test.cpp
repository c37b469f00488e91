// The writer on a real disk: a loop device holding a mounted ext4 file system, which the Linux backend
// sees through a prepared sysfs tree as a removable card. Skipped with the reason where that cannot be.

#include <string>

#include <gtest/gtest.h>

#include "device/discovery.h"
#include "device/writer.h"
#include "support/scripted_operator.h"
#include "writer_loop_card.h"

using namespace writer_loop;

namespace {

// With pieces of 16384 bytes this is 82620 bytes: five full pieces and a sixth of 700.
constexpr std::size_t ImageBytes = 5 * PieceBytes + 700;  // past ext4's superblock, ending part way

// The i * 13 term repeats every 256 bytes, so i >> 9 is mixed in to make each 512-byte sector
// differ; a sector written to the wrong place would then show. The first four bytes become the
// magic without changing the length.
std::string ImageBytesMade() {
    std::string image(ImageBytes, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0x5A ^ (i * 13) ^ (i >> 9));
    image.replace(0, 4, "TOLM");
    return image;
}

TEST(WriterOnALoopDevice, WritesUnderNoMountedFileSystemAndNothingWritesOverTheImageAfterwards) {
    LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    PhysicalDeviceList list;
    ScanDevices(disks, CountDiskNames(disks), list, {});
    // Stops the test here if the scan found nothing, since entries[0] is read next.
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "Устройство " + card.seq + " (128 Мбайт)");
    EXPECT_EQ(list.entries[0].path, card.path);

    const std::string image = ImageBytesMade();
    // The image lies in the test's folder and not on the card's file system, because the writer
    // refuses an image kept on the card itself.
    const std::string imagePath = card.dir.Write("romsound.bix", image);
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(disks, list.entries[0].path, imagePath, op), WriteOutcome::Done);

    ASSERT_EQ(op.Texts().size(), 2u);
    EXPECT_EQ(op.Texts()[0],
              "Устройство " + card.seq + " содержит файлы на диске " + card.mountPoint + ":\n Продолжить?");
    EXPECT_EQ(op.Texts()[1], "Готово");
    EXPECT_FALSE(card.Mounted());
    // The backing file is compared, not the device, so this checks what actually arrived in
    // storage.
    EXPECT_EQ(ReadFileBytes(card.backing, image.size()), image);
    // Whatever the system still had to say about the old file system would land now.
    ::sync();
    (void)Shell("blockdev --flushbufs " + card.device);
    EXPECT_EQ(ReadFileBytes(card.backing, image.size()), image);
}

TEST(WriterOnALoopDevice, BusyVolumeIsLeftMountedAndTheCardUnwritten) {
    LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    const std::string before = ReadFileBytes(card.backing, ImageBytes);
    // Declared after card, so it is destroyed first and the file is closed before the card's
    // destructor unmounts.
    std::ofstream holder(card.mountPoint + "/voices.txt", std::ios::app);  // keeps the file system busy
    ASSERT_TRUE(holder.is_open());
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    EXPECT_EQ(WriteImageToCard(disks, card.path, card.dir.Write("romsound.bix", ImageBytesMade()), op),
              WriteOutcome::Busy);

    EXPECT_EQ(op.Texts().back(), "Устройство недоступно");
    EXPECT_TRUE(card.Mounted());
    EXPECT_EQ(ReadFileBytes(card.backing, ImageBytes), before);
}

TEST(WriterOnALoopDevice, CardThisUserMayNotOpenIsUnavailableForLackOfRights) {
    LoopCard card;
    SKIP_WITHOUT(card);
    LinuxDiskAccess disks(card.roots);
    const std::string imagePath = card.dir.Write("romsound.bix", ImageBytesMade());
    // Opens the folder to other users so that they can reach the image and the node. What then
    // stops them is the node's own mode 0600.
    fs::permissions(card.dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    const std::string before = ReadFileBytes(card.backing, ImageBytes);
    ScriptedOperator op;
    op.answers = {Answer::Yes};

    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(::seteuid(Nobody), 0);
    // Nothing is asserted while the rights are lowered: an early return would leave the rest of
    // the process without root. Only the effective user was changed, so the next line can switch
    // back.
    const WriteOutcome outcome = WriteImageToCard(disks, card.path, imagePath, op);
    ASSERT_EQ(::seteuid(0), 0);

    EXPECT_EQ(outcome, WriteOutcome::NoRights);
    EXPECT_EQ(op.Texts().back(), "Устройство недоступно");
    EXPECT_TRUE(card.Mounted());
    // Needs root again, as does taking the card down afterwards, so both come after the switch
    // back.
    EXPECT_EQ(ReadFileBytes(card.backing, ImageBytes), before);
}

}  // namespace
