// The folder "Записать" builds its image in belongs to the user alone, and nobody can make the
// program write through a link planted under the image's name.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>

#include "device/temp_directory.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

class TempDirectoryTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    const std::string uidName = "zaliv-" + std::to_string(::geteuid());
};

}  // namespace

TEST_F(TempDirectoryTest, RuntimeFolderIsUsedWhenItIsPrivate) {
    const std::string runtime = root + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ScopedEnv xdg("XDG_RUNTIME_DIR", &runtime);

    const std::string got = PrivateTempDirectory();

    EXPECT_EQ(got, runtime + "/zaliv/");
    EXPECT_TRUE(S_ISDIR(ModeOf(runtime + "/zaliv")));
    EXPECT_EQ(ModeOf(runtime + "/zaliv") & 0777, 0700u);
}

TEST_F(TempDirectoryTest, SharedTemporaryFolderGetsAPerUserPrivateFolder) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", &root);

    EXPECT_EQ(PrivateTempDirectory(), root + "/" + uidName + "/");
    EXPECT_EQ(ModeOf(root + "/" + uidName) & 0777, 0700u);
    // A second call finds the same folder again.
    EXPECT_EQ(PrivateTempDirectory(), root + "/" + uidName + "/");
}

TEST_F(TempDirectoryTest, TakenOrOpenFolderNameIsNeverUsed) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", &root);
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);

    struct Case {
        const char* what;
        void (*plant)(const std::string& name, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::string& n, const std::string& e) { fs::create_directory_symlink(e, n); }},
        {"a folder others may enter",
         [](const std::string& n, const std::string&) {
             ::mkdir(n.c_str(), 0777);
             ::chmod(n.c_str(), 0777);
         }},
        {"a plain file", [](const std::string& n, const std::string&) { std::ofstream(n) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = root + "/" + uidName;
        fs::remove_all(name);
        c.plant(name, elsewhere);

        const std::string got = PrivateTempDirectory();

        ASSERT_FALSE(got.empty());
        EXPECT_NE(got, name + "/");
        EXPECT_EQ(got.rfind(root + "/" + uidName + "-", 0), 0u) << got;
        EXPECT_EQ(ModeOf(got.substr(0, got.size() - 1)) & 0777, 0700u);
        fs::remove_all(got);
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(TempDirectoryTest, LinkUnderTheImageNameIsRemovedNotFollowed) {
    const std::string folder = root + "/private/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string victim = root + "/victim.txt";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, folder + "romsound.bix");

    const std::string image = PrepareTempImage(folder);

    EXPECT_EQ(image, folder + "romsound.bix");
    EXPECT_TRUE(S_ISREG(ModeOf(image)));
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
    // An image of ours left from before is simply kept for the builder to replace.
    std::ofstream(image) << "old";
    EXPECT_EQ(PrepareTempImage(folder), image);
    EXPECT_EQ(fs::file_size(image), 3u);
}
