// Windows: "Записать" builds its image in a "zaliv" folder of the user's temporary folder, which is
// often under a Cyrillic user name: a file of its own for each build, kept as "romsound.bix" after the
// write.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/temp_directory.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class WindowsTempDirectory : public ::testing::Test {
  protected:
    WindowsTempDirectory() { fs::create_directory(userTemp); }

    TempFolder dir;
    const fs::path userTemp = dir.Path() / u8"Временные файлы Пользователя";
    // GetTempPath takes the folder from TMP.
    const ScopedEnvironment tmp{"TMP", TempFolder::Utf8(userTemp)};
};

TEST_F(WindowsTempDirectory, ZalivFolderIsMadeInTheUsersCyrillicTemporaryFolder) {
    const std::string expected = TempFolder::Utf8(userTemp) + "\\zaliv\\";

    EXPECT_EQ(PrivateTempDirectory(), expected);
    EXPECT_TRUE(fs::is_directory(userTemp / u8"zaliv"));
    // A second call finds the same folder again.
    EXPECT_EQ(PrivateTempDirectory(), expected);
}

TEST_F(WindowsTempDirectory, NoneWhenTheTemporaryFolderCannotHoldOne) {
    std::ofstream(userTemp / u8"файл") << "x";
    const ScopedEnvironment notAFolder("TMP", TempFolder::Utf8(userTemp / u8"файл"));
    EXPECT_EQ(PrivateTempDirectory(), "");
}

TEST_F(WindowsTempDirectory, EachBuildGetsAFileOfItsOwnKeptAsTheImageAfterwards) {
    const std::string folder = PrivateTempDirectory();
    ASSERT_FALSE(folder.empty());
    const fs::path kept = userTemp / u8"zaliv" / u8"romsound.bix";
    std::ofstream(kept) << "old";

    const std::string first = CreateTempImage(folder);
    const std::string second = CreateTempImage(folder);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(folder + "romsound-", 0), 0u) << first;
    EXPECT_EQ(fs::file_size(kept), 3u) << "an earlier image stays until a write is over";

    std::ofstream(TempFolder::Native(first)) << "image";
    KeepTempImage(first, folder);
    EXPECT_EQ(fs::file_size(kept), 5u);
    EXPECT_FALSE(fs::exists(TempFolder::Native(first)));
    fs::remove(TempFolder::Native(second));
}

}  // namespace
