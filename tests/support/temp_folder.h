#pragma once
// A temporary folder of one test, removed with everything in it when the test ends.

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

class TempFolder {
  public:
    // A fresh folder of a random name in the system's temporary folder, for this user alone.
    TempFolder() {
        namespace fs = std::filesystem;
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("zaliv-test-" + std::to_string(random()));
            if (fs::create_directory(candidate)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("no temporary folder");
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Names and the paths given back are UTF-8, as the device seam takes them, on every platform.
    std::string operator/(const std::string& name) const { return Utf8(path_ / Native(name)); }

    // Writes a file (making its folders), returning its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path p = path_ / Native(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return Utf8(p);
    }

    // A UTF-8 name as the standard library's path, and a path as UTF-8: std::string alone would be read
    // in the system's narrow encoding on Windows.
    static std::filesystem::path Native(const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
    static std::string Utf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    }

  private:
    std::filesystem::path path_;
};
