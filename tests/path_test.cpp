// Paths at the device seam are UTF-8: a Cyrillic folder or file name reaches the system as the same
// name, for the image the writer reads, the card file it writes, the volume folders and the folder of
// disk files; text that is not a clean UTF-8 path opens nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "device/file_disk_access.h"
#include "device/windows_path.h"
#include "device/writer.h"
#include "support/scoped_environment.h"
#include "support/scripted_operator.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Read and written through the standard library's own char8_t paths, not through the code under test.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(TempFolder::Utf8(entry.path().filename()));
    return names;
}

#ifdef _WIN32
TEST(WindowsPath, Utf8AndUtf16OfTheSamePath) {
    struct Case {
        const char* utf8;
        const wchar_t* utf16;
    };
    const Case cases[] = {
        {"Звуки/образ.bix", L"Звуки/образ.bix"},
        {"C:\\Users\\Пользователь\\AppData\\Local\\Temp\\",
         L"C:\\Users\\Пользователь\\AppData\\Local\\Temp\\"},
        {"\\\\.\\PhysicalDrive1", L"\\\\.\\PhysicalDrive1"},
        {"Ёлка ё.tlm", L"\x0401\x043B\x043A\x0430 \x0451.tlm"},
        {"\xF0\x9F\x94\x8A.tlm", L"\xD83D\xDD0A.tlm"},  // beyond 16 bits: a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(WidePath(c.utf8), c.utf16);
        EXPECT_EQ(Utf8OfWide(c.utf16), c.utf8);
    }
}

TEST(WindowsPath, TextThatIsNoCleanPathConvertsToNothing) {
    const std::string notUtf8[] = {
        "",
        "\xD0",                                    // a sequence cut short
        "\xC0\xAF",                                // '/' in two bytes
        "\xED\xA0\x80",                            // a surrogate encoded on its own
        "\xCE\xEE\xF0\xE0\xE7.bix",                // "Образ.bix" in the Cyrillic code page, not UTF-8
        std::string("образ.bix") + '\0' + ".exe",  // a NUL would cut the path short
    };
    for (const std::string& text : notUtf8) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(WidePath(text), L"");
    }
    EXPECT_EQ(Utf8OfWide(L"\xD800x"), "");  // a high surrogate with no low one
    EXPECT_EQ(Utf8OfWide(L"x\xDC00"), "");  // a low one alone
}
#endif

TEST(Utf8Paths, FilesystemPathsOfUtf8TextAndBack) {
    EXPECT_EQ(FsPathOfUtf8("Звуки/образ.bix"), fs::path(u8"Звуки/образ.bix"));
    EXPECT_EQ(Utf8OfFsPath(fs::path(u8"Звуки/образ.bix")), "Звуки/образ.bix");
    EXPECT_EQ(FsPathOfUtf8(std::string("образ.bix") + '\0' + ".exe"), fs::path());
}

TEST(Utf8Paths, FileOpenedByItsUtf8PathHasThatName) {
    TempFolder dir;
    fs::create_directory(dir.Path() / u8"Звуки");
    const std::string path = dir / "Звуки/образ.bix";

    std::FILE* file = OpenFileUtf8(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("TOLM", file);
    std::fclose(file);

    EXPECT_THAT(NamesIn(dir.Path() / u8"Звуки"), testing::ElementsAre("образ.bix"));
    EXPECT_EQ(ReadAll(dir.Path() / u8"Звуки" / u8"образ.bix"), "TOLM");
    file = OpenFileUtf8(path, "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // What follows a NUL is never dropped to open the file before it.
    EXPECT_EQ(OpenFileUtf8(path + std::string(1, '\0') + ".exe", "rb"), nullptr);
    EXPECT_EQ(OpenFileUtf8(dir / "Звуки/нет такого.bix", "rb"), nullptr);
}

// A folder of disk files with Cyrillic names all the way: the folder, a volume's entry, the image.
class CyrillicFolders : public ::testing::Test {
  protected:
    CyrillicFolders() {
        WriteAll(cards / u8"1.img", std::string(2048 * 512, '\xEE'));
        WriteAll(cards / u8"1.E" / u8"голос.tlm", "x");
        WriteAll(image, "TOLM" + std::string(1020, 'v'));
    }

    TempFolder dir;
    const fs::path cards = dir.Path() / u8"Карты памяти";
    const fs::path image = dir.Path() / u8"Звуки" / u8"образ.bix";
    ScriptedOperator op;
};

TEST_F(CyrillicFolders, DiskFilesAndVolumesAreFoundAndWrittenInPlace) {
    const std::vector<FileDisk> disks = LoadFileDisks(dir / "Карты памяти");
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(FsPathOfUtf8(disks[0].imagePath), cards / u8"1.img");
    ASSERT_EQ(disks[0].volumes.size(), 1u);
    EXPECT_EQ(disks[0].volumes[0].name, "E");
    EXPECT_EQ(FsPathOfUtf8(disks[0].volumes[0].root), cards / u8"1.E");

    FileDiskAccess access(disks);
    EXPECT_TRUE(access.VolumeHasEntries("E"));
    DiskHandlePtr card = access.OpenDisk("\\\\.\\PhysicalDrive1", DiskMode::ReadWrite).disk;
    ASSERT_NE(card, nullptr);
    const std::string bytes = "TOLM";
    EXPECT_TRUE(card->SeekDisk(512));
    EXPECT_TRUE(card->WriteDisk({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    card.reset();
    EXPECT_EQ(ReadAll(cards / u8"1.img").substr(510, 8), "\xEE\xEETOLM\xEE\xEE");
}

TEST_F(CyrillicFolders, ImageIsWrittenToTheCardAfterTheFilesQuestion) {
    FileDiskAccess access(LoadFileDisks(dir / "Карты памяти"));
    const std::string imagePath = dir / "Звуки/образ.bix";
    op.answers = {Answer::Yes};

    EXPECT_EQ(CheckImageFile(imagePath), 2u);
    EXPECT_EQ(WriteImageToCard(access, "\\\\.\\PhysicalDrive1", imagePath, op), WriteOutcome::Done);

    EXPECT_THAT(op.Texts(), testing::ElementsAre("Устройство 1 содержит файлы на диске E:\n Продолжить?",
                                                 "Нестандартный объем памяти: 1 Мб", "Готово"));
    const std::string onCard = ReadAll(cards / u8"1.img");
    EXPECT_EQ(onCard.substr(0, 1024), "TOLM" + std::string(1020, 'v'));
    EXPECT_EQ(onCard.substr(1024), std::string(2048 * 512 - 1024, '\xEE'));
}

TEST_F(CyrillicFolders, DiskFolderNamedInTheEnvironmentIsListed) {
    WriteAll(cards / u8"0.fixed.img", std::string(512, '\0'));  // the system disk, as drive 0
    const ScopedEnvironment folder(DiskFolderVariable, dir / "Карты памяти");
    const std::unique_ptr<DiskAccess> access = MakeDiskAccess();
    PhysicalDeviceList list;

    ScanDevices(*access, CountDiskNames(*access), list, {});

    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "Устройство 1 (1 Мбайт)");
}

}  // namespace
