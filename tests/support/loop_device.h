#pragma once
// A loop device attached to a file of a test's own folder, for tests that need a real disk and its
// kernel events. Needs root; Reason() says why there is none.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_folder.h"

// Runs a command and returns its standard output, or none when it failed.
inline std::optional<std::string> Shell(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return std::nullopt;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
    if (::pclose(p) != 0) return std::nullopt;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Detached again at the end.
class LoopDevice {
  public:
    LoopDevice(const TempFolder& dir, std::size_t bytes) {
        backing_ = dir.Write("card.img", std::string(bytes, '\0'));
        if (::geteuid() != 0) {
            reason_ = "needs root to attach a loop device";
            return;
        }
        device_ = Shell("losetup --find --show " + backing_).value_or("");
        if (device_.empty()) reason_ = "losetup could not attach a loop device";
    }
    ~LoopDevice() {
        if (!device_.empty()) (void)Shell("losetup --detach " + device_);
    }
    const std::string& Reason() const { return reason_; }
    const std::string& Device() const { return device_; }  // "/dev/loop3"
    const std::string& Backing() const { return backing_; }
    std::string Name() const { return std::filesystem::path(device_).filename().string(); }

  private:
    std::string backing_, device_, reason_;
};
