// Kernel device events through a netlink socket of the kernel's own uevent group.

#include "device/device_monitor.h"

#include <array>
#include <cerrno>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/linux_tables.h"

namespace {

// Group 1 carries the kernel's events; the device manager's own re-broadcasts go to group 2.
constexpr unsigned KernelEventGroup = 1;

}  // namespace

DeviceMonitor::DeviceMonitor() {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = KernelEventGroup;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

DeviceMonitor::~DeviceMonitor() {
    if (fd_ >= 0) ::close(fd_);
}

bool DeviceMonitor::TakeDiskEvents() {
    if (fd_ < 0) return false;
    bool disk = false;
    std::array<char, 8192> buffer;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Events were lost to a full queue: something changed, and reading goes on.
            if (errno == ENOBUFS) {
                disk = true;
                continue;
            }
            break;  // EAGAIN: nothing more waits
        }
        // Only the kernel (port 0) speaks on this group; anything else is ignored.
        if (sender.nl_pid == 0 && IsBlockUevent({buffer.data(), static_cast<std::size_t>(n)})) disk = true;
    }
    return disk;
}
