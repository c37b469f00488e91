#pragma once
// A folder that refuses new files even to root: a small file system of its own, filled while writable
// and then mounted read-only. Needs the right to mount; Ready() is false where there is none.

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        mounted_ = ::mount("zaliv-test", path_.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Ready() const { return mounted_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // From now on nothing can be written here.
    bool Seal() const {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};
