// Windows: "Записать" builds its image in a "zaliv" folder of the user's temporary folder, which is
// often under a Cyrillic user name; whatever stands under the image's name and is not a plain file
// goes.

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

TEST_F(WindowsTempDirectory, FolderUnderTheImageNameGoesAndAnOldImageStays) {
    const std::string folder = PrivateTempDirectory();
    ASSERT_FALSE(folder.empty());
    const fs::path image = userTemp / u8"zaliv" / u8"romsound.bix";
    fs::create_directory(image);

    EXPECT_EQ(PrepareTempImage(folder), folder + "romsound.bix");
    EXPECT_FALSE(fs::exists(image));

    std::ofstream(image) << "old";
    EXPECT_EQ(PrepareTempImage(folder), folder + "romsound.bix");
    EXPECT_EQ(fs::file_size(image), 3u);
}

}  // namespace
