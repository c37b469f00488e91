/*
 * Turns kernel text into small values by scanning views of the caller's buffer. The line tables
 * are cut by ForEachLine and split by SplitBlanks, and just then are the chosen fields unescaped,
 * because an escaped blank must not split a name. A malformed number comes back as nullopt and a
 * malformed mount line is dropped, so one odd line does not spoil the rest. No state is shared and
 * the calls need no order.
 */
#include "device/linux_tables.h"

#include <charconv>

namespace {

// The fields are views into line, so the text behind it must outlive them. Runs of blanks give no
// empty fields.
std::vector<std::string_view> SplitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        const std::size_t begin = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        if (pos > begin) fields.push_back(line.substr(begin, pos - begin));
    }
    return fields;
}

template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    std::size_t pos = 0;
    // A last line without a newline is still passed on, and a final newline adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x", "-1" and the overflowing "4294967296" all give
    // nullopt.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<DeviceNumber> ParseDeviceNumber(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = ParseUnsigned(text.substr(0, colon));
    // The minor part takes everything after the first colon, so "8:17" gives 8 and 17 while
    // "8:1:2" fails on "1:2".
    const auto minor = ParseUnsigned(text.substr(colon + 1));
    if (!major || !minor) return std::nullopt;
    return DeviceNumber{*major, *minor};
}

std::string UnescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        // The length test comes first, so octal never indexes past the end; a cut-off escape is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // For \040 this is 0 | 4 << 3 | 0 = 32, a blank.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    // "36 35 98:0 /root /mnt/point rw,noatime shared:1 - ext4 /dev/sda1 rw": optional fields run up
    // to the lone "-", then come the type and the source.
    std::vector<MountEntry> mounts;
    ForEachLine(text, [&](std::string_view line) {
        const auto fields = SplitBlanks(line);
        if (fields.size() < 6) return;
        const auto device = ParseDeviceNumber(fields[2]);
        if (!device) return;
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        // Both the type and the source must follow the dash; a line without a dash also ends here.
        if (dash + 2 >= fields.size()) return;
        mounts.push_back({*device, UnescapeMountField(fields[4]), UnescapeMountField(fields[dash + 1]),
                          UnescapeMountField(fields[dash + 2])});
    });
    return mounts;
}

std::vector<std::string> ParseSwaps(std::string_view text) {
    std::vector<std::string> files;
    bool header = true;
    ForEachLine(text, [&](std::string_view line) {
        if (header) {
            header = false;
            return;
        }
        const auto fields = SplitBlanks(line);
        if (!fields.empty()) files.push_back(UnescapeMountField(fields[0]));
    });
    return files;
}

bool IsExcludedDiskName(std::string_view name) {
    static constexpr std::string_view prefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr"};
    for (std::string_view prefix : prefixes)
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

bool IsSystemMountPoint(std::string_view mountPoint) {
    // Whole paths are compared, so "/usr/local" is no match for "/usr".
    static constexpr std::string_view system[] = {"/", "/usr", "/boot", "/boot/efi"};
    for (std::string_view s : system)
        if (mountPoint == s) return true;
    return false;
}

bool IsBlockUevent(std::span<const char> datagram) {
    const std::string_view all(datagram.data(), datagram.size());
    if (all.substr(0, 7) == "libudev") return false;
    // The first string is "ACTION@DEVPATH"; the keys follow, each NUL-ended.
    const std::size_t first = all.find('\0');
    if (first == std::string_view::npos || all.substr(0, first).find('@') == std::string_view::npos)
        return false;
    std::size_t pos = first + 1;
    while (pos < all.size()) {
        std::size_t end = all.find('\0', pos);
        if (end == std::string_view::npos) end = all.size();
        // The comparison covers the entire string between two NULs, so a longer value that merely
        // begins with "block" does not count.
        if (all.substr(pos, end - pos) == "SUBSYSTEM=block") return true;
        pos = end + 1;
    }
    return false;
}
