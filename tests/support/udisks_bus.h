#pragma once
// The system's disk service started for one test (tests/support/udisks_bus.sh): a private system bus,
// polkitd, a device manager that sees only the test's loop devices, udisksd, and a loop device with a
// mounted ext4 that udisks2 takes for an SD card. Stopped and removed again when the object goes.
// Skipped() and Reason() say why it could not run here; Failed() that it should have but did not.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/temp_folder.h"

// The first bytes of a file (fewer where it is shorter): what a card's backing file holds.
inline std::string ReadPrefix(const std::string& path, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string data(bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

class UdisksBus {
  public:
    enum class Card { Whole, Partitioned };  // an ext4 on the whole card, or on each of two partitions

    explicit UdisksBus(Card card = Card::Whole) {
        const std::string layout = card == Card::Partitioned ? " partitioned" : "";
        const int status = std::system((Script() + " start " + folder_.Path().string() + layout + " 2>" +
                                        (folder_ / "start.log") + " >&2")
                                           .c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream log(folder_ / "start.log");
        std::getline(log, reason_, '\0');
        if (code != 0) {
            (code == SkipStatus ? skipped_ : failed_) = true;
            return;
        }
        std::ifstream env(folder_ / "env");
        for (std::string line; std::getline(env, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                values_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    ~UdisksBus() { (void)std::system((Script() + " stop " + folder_.Path().string()).c_str()); }
    UdisksBus(const UdisksBus&) = delete;
    UdisksBus& operator=(const UdisksBus&) = delete;

    bool Skipped() const { return skipped_; }
    bool Failed() const { return failed_; }
    const std::string& Reason() const { return reason_; }

    // A value of the service's env file: DBUS_SYSTEM_BUS_ADDRESS, ZALIV_UDISKS_CARD, ... (see the script).
    std::string Value(const std::string& key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    // The service's folder: open to the test users, for files they must read.
    const TempFolder& Folder() const { return folder_; }

    struct Run {
        int status = -1;
        std::string out;
    };
    // Runs a command line as a test user, in no group but the user's own, on the service's bus;
    // its exit status and standard output.
    Run RunAs(const std::string& user, const std::string& command) const {
        Run run;
        const std::string line =
            "setpriv --reuid=" + user + " --regid=" + user +
            " --init-groups env DBUS_SYSTEM_BUS_ADDRESS=" + Value("DBUS_SYSTEM_BUS_ADDRESS") + " " + command +
            " </dev/null";
        FILE* p = ::popen(line.c_str(), "r");
        if (!p) return run;
        std::array<char, 512> buffer;
        while (std::fgets(buffer.data(), buffer.size(), p)) run.out += buffer.data();
        const int status = ::pclose(p);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

  private:
    static constexpr int SkipStatus = 77;
    static std::string Script() { return "bash " ZALIV_SOURCE_DIR "/tests/support/udisks_bus.sh"; }

    TempFolder folder_;
    bool skipped_ = false, failed_ = false;
    std::string reason_;
    std::map<std::string, std::string> values_;
};
