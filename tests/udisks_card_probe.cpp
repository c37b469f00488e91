// Writes an image to a card through the system's disk service, as the user it is run as: the way the
// program takes a card it may not open itself. Run by udisks_test as an unprivileged user.
//
//   udisks_card_probe MAJOR:MINOR IMAGE [--keep-mounted]
//
// Prints what it sees and did, one line per step, and exits with the step that failed:
//   user UID disk=0|1            the user and whether any of its groups is "disk"
//   card DEVICE bytes=N system=0|1 drive=0|1 removable=0|1 media-removable=0|1 vendor=V model=M
//   failed STEP FAILURE          STEP find (exit 2), refused (3), unmount (4), open (5), write (6)
//   line TEXT                    the operator's line for that failure
//   written N                    the image's N bytes are on the card from byte 0 (exit 0)
// --keep-mounted leaves the unmount out, so that the exclusive open meets a mounted file system.

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "device/linux_udisks.h"

namespace {

const char* NameOf(UdisksFailure failure) {
    constexpr const char* Names[] = {"None",          "NoService", "NotFound", "SystemDisk", "NotRemovable",
                                     "NotAuthorized", "Cancelled", "Busy",     "Failed"};
    return Names[static_cast<int>(failure)];
}

int Fail(const char* step, int status, const UdisksError& error) {
    std::cout << "failed " << step << " " << NameOf(error.failure) << "\n"
              << "line " << UdisksFailureLine(error) << "\n";
    return status;
}

bool InGroupDisk() {
    const group* disk = ::getgrnam("disk");
    if (!disk) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == disk->gr_gid) return true;
    return ::getgid() == disk->gr_gid || ::getegid() == disk->gr_gid;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: udisks_card_probe MAJOR:MINOR IMAGE [--keep-mounted]\n";
        return 64;
    }
    const auto number = ParseDeviceNumber(argv[1]);
    const bool keepMounted = argc > 3 && std::string(argv[3]) == "--keep-mounted";
    std::ifstream in(argv[2], std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!number || !in) {
        std::cerr << "bad device number or image\n";
        return 64;
    }
    std::cout << "user " << ::getuid() << " disk=" << InGroupDisk() << "\n";

    UdisksError error;
    const std::optional<UdisksCard> card = FindUdisksCard(*number, error);
    if (!card) return Fail("find", 2, error);
    std::cout << "card " << card->device << " bytes=" << card->bytes << " system=" << card->hintSystem
              << " drive=" << card->hasDrive << " removable=" << card->removable
              << " media-removable=" << card->mediaRemovable << " vendor=" << card->vendor
              << " model=" << card->model << "\n";
    if (const UdisksError refusal = UdisksRefusal(*card); refusal.Failed())
        return Fail("refused", 3, refusal);

    if (!keepMounted)
        if (const UdisksError unmount = UnmountUdisksCard(*number); unmount.Failed())
            return Fail("unmount", 4, unmount);

    const OwnedDescriptor fd = OpenUdisksCard(*number, error);
    if (!fd) return Fail("open", 5, error);
    if (!WriteAll(fd.Get(), image)) return Fail("write", 6, {UdisksFailure::Failed, std::strerror(errno)});
    std::cout << "written " << image.size() << "\n";
    return 0;
}
