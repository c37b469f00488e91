// The folder "Записать" builds its image in belongs to the user alone, and nobody can make the
// program write through a link planted under the image's name.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>

#include "device/temp_directory.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
  public:
    // A null value unsets the variable for the object's lifetime, which lets a test tell "not set"
    // from "set to something".
    ScopedEnv(const char* name, const std::string* value) : name_(name) {
        // The old value is copied into a string before the change, because the pointer getenv
        // returns need not survive a later setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist, so it is removed again rather than
        // left behind as an empty string.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Uses lstat, so a symbolic link reports its own type and fails the S_ISDIR and S_ISREG checks
// instead of passing for its target. If lstat fails, the test is marked failed and the zeroed mode
// 0 comes back.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

class TempDirectoryTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::string root = dir.path().toStdString();
    const std::string uidName = "zaliv-" + std::to_string(::geteuid());
};

}  // namespace

// The cache folder lies on disk, where a bank as large as the card fits; the runtime folder, which
// desktops keep in memory, is never used.
TEST_F(TempDirectoryTest, CacheFolderOnDiskIsUsedWhenItIsSafe) {
    const std::string runtime = root + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ScopedEnv xdgRuntime("XDG_RUNTIME_DIR", &runtime);
    // With TMPDIR set to root, the fallback cases must land in root under uidName.
    ScopedEnv tmp("TMPDIR", &root);
    const std::string home = root + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ScopedEnv homeVariable("HOME", &home);
    const std::string cache = root + "/cache";
    ASSERT_EQ(::mkdir(cache.c_str(), 0755), 0);
    const std::string open = root + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod is needed to make the
    // folder really writable by everybody.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string relative = "cache";
    // The parent "nowhere" is not created either, so no .cache can be made by adding a single
    // folder.
    const std::string nowhere = root + "/nowhere/home";

    struct Case {
        const char* what;
        const std::string* cacheHome;  // XDG_CACHE_HOME, or unset
        const std::string* homeFolder;
        std::string expected;
    };
    // The order matters slightly: the second case starts without home/.cache, and the third finds
    // the one it left.
    const Case cases[] = {
        {"the cache folder named", &cache, &home, cache + "/zaliv/"},
        {"none named: the home's .cache, made", nullptr, &home, home + "/.cache/zaliv/"},
        {"a relative name counts as none", &relative, &home, home + "/.cache/zaliv/"},
        {"a cache folder anybody may rename things in", &open, &home, root + "/" + uidName + "/"},
        {"no home to be had", nullptr, &nowhere, root + "/" + uidName + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv xdgCache("XDG_CACHE_HOME", c.cacheHome);
        ScopedEnv homeHere("HOME", c.homeFolder);

        const std::string got = PrivateTempDirectory();

        EXPECT_EQ(got, c.expected);
        // The trailing slash is cut off because lstat on "name/" would follow a link called "name"
        // and hide it from the check.
        const std::string folder = got.substr(0, got.size() - 1);
        EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
        EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
    }
    // The home folder itself is 0755, so 0700 here shows that .cache gets its own mode when it is
    // made.
    EXPECT_EQ(ModeOf(home + "/.cache") & 0777, 0700u);
    EXPECT_FALSE(fs::exists(runtime + "/zaliv"));
    EXPECT_FALSE(fs::exists(open + "/zaliv"));
}

TEST_F(TempDirectoryTest, SharedTemporaryFolderGetsAPerUserPrivateFolder) {
    // This folder is never created, so with XDG_CACHE_HOME unset as well only TMPDIR is left to
    // use.
    const std::string nowhere = root + "/nowhere";
    ScopedEnv home("HOME", &nowhere);
    ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
    ScopedEnv tmp("TMPDIR", &root);

    EXPECT_EQ(PrivateTempDirectory(), root + "/" + uidName + "/");
    EXPECT_EQ(ModeOf(root + "/" + uidName) & 0777, 0700u);
    // A second call finds the same folder again.
    EXPECT_EQ(PrivateTempDirectory(), root + "/" + uidName + "/");
}

// Each case occupies the per-user name before the call; the result must then be another private
// folder, named with "-" and a further part after the user's name.
TEST_F(TempDirectoryTest, TakenOrOpenFolderNameIsNeverUsed) {
    const std::string nowhere = root + "/nowhere";
    ScopedEnv home("HOME", &nowhere);
    ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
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
        // Clears what the previous case planted; remove_all deletes a link itself, not the folder
        // it points to, so elsewhere survives for the final check.
        fs::remove_all(name);
        c.plant(name, elsewhere);

        const std::string got = PrivateTempDirectory();

        ASSERT_FALSE(got.empty());
        EXPECT_NE(got, name + "/");
        // rfind with position 0 can match only at the start, so this is a "begins with" test.
        EXPECT_EQ(got.rfind(root + "/" + uidName + "-", 0), 0u) << got;
        EXPECT_EQ(ModeOf(got.substr(0, got.size() - 1)) & 0777, 0700u);
        fs::remove_all(got);
    }
    // Still empty, so nothing was created through the planted link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Each build has a file of its own, made afresh; what stands under "romsound.bix" is replaced by the
// kept image, never written through.
TEST_F(TempDirectoryTest, EveryBuildGetsAFreshFileAndKeepingItNeverFollowsALink) {
    const std::string folder = root + "/private/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string victim = root + "/victim.txt";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, folder + "romsound.bix");

    const std::string first = CreateTempImage(folder);
    const std::string second = CreateTempImage(folder);

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& image : {first, second}) {
        EXPECT_EQ(image.rfind(folder + "romsound-", 0), 0u) << image;
        EXPECT_TRUE(image.ends_with(".bix")) << image;
        EXPECT_TRUE(S_ISREG(ModeOf(image)));
        EXPECT_EQ(ModeOf(image) & 0777, 0600u);
        EXPECT_EQ(fs::file_size(image), 0u);
    }
    std::ofstream(first) << "built";
    KeepTempImage(first, folder);

    EXPECT_FALSE(fs::exists(first));
    // ModeOf does not follow links, so a regular file here means the planted link itself was
    // replaced.
    EXPECT_TRUE(S_ISREG(ModeOf(folder + "romsound.bix")));
    std::string text;
    std::ifstream(folder + "romsound.bix") >> text;
    EXPECT_EQ(text, "built");
    // A failed read would leave "built" in text, so the comparison below cannot pass by accident.
    std::ifstream(victim) >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_TRUE(CreateTempImage(root + "/missing/").empty());
}

// The free space is said in whole mebibytes, the need rounded up and the room down; a small file
// system of the test's own (root) gives exact figures.
TEST_F(TempDirectoryTest, ShortageOfRoomNamesTheNeedAndTheFreeSpace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string small = root + "/small";
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    if (::mount("zaliv-test", small.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount tmpfs";
    // Unmounts when the test returns, even on a failed assertion, and before the fixture's dir is
    // removed. MNT_DETACH lets it work while something still holds the file system open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // Takes 1536 of the 2048 KiB, leaving 512 KiB free. The temporary stream closes at the end of
    // the statement, so the data is written out before the space is measured.
    std::ofstream(small + "/filler", std::ios::binary) << std::string(1536 * 1024, 'x');

    EXPECT_EQ(FreeBytesIn(small), std::optional<std::uint64_t>(512 * 1024));
    // 3 MiB and one byte is told as 4, and the 512 KiB free as 0.
    EXPECT_EQ(
        TempSpaceShortage(small + "/", 3 * 1048576 + 1),
        "Недостаточно места для временного образа в папке " + small + "/: нужно 4 Мбайт, свободно 0 Мбайт");
    // A need exactly equal to the free space is no shortage.
    EXPECT_EQ(TempSpaceShortage(small + "/", 512 * 1024), "");
    // Where the folder does not exist, no shortage is reported.
    EXPECT_EQ(TempSpaceShortage(root + "/missing/", 1), "");
}
