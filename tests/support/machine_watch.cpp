// Wraps the C library's entries that open files, folders and sockets: the test program's own
// definitions come first in the dynamic linker's order, so the device layer, the C++ library and Qt
// all call these, and each forwards to the entry it hides (the C library's, or a sanitizer's wrapper
// of it). A call is counted whether or not it succeeds: the attempt is what a window test must not make.

#include "support/machine_watch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

std::atomic<int> blockDeviceOpens{0};
std::atomic<int> deviceEventSockets{0};

// The folders in which the kernel lists the block devices.
constexpr std::string_view BlockDeviceLists[] = {"/sys/block", "/sys/class/block", "/sys/dev/block"};

void NoteOpen(const char* path) {
    if (!path) return;
    const std::string_view p(path);
    for (std::string_view list : BlockDeviceLists) {
        if (p.starts_with(list) && (p.size() == list.size() || p[list.size()] == '/')) {
            ++blockDeviceOpens;
            return;
        }
    }
}

template <class F>
F Hidden(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

MachineTouches MachineTouchesSoFar() {
    return {.blockDeviceOpens = blockDeviceOpens.load(), .deviceEventSockets = deviceEventSockets.load()};
}

extern "C" {

int open(const char* path, int flags, ...) {
    static const auto hidden = Hidden<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    NoteOpen(path);
    return hidden(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const auto hidden = Hidden<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    NoteOpen(path);
    return hidden(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static const auto hidden = Hidden<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    NoteOpen(path);
    return hidden(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    static const auto hidden = Hidden<int (*)(int, const char*, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    NoteOpen(path);
    return hidden(folder, path, flags, mode);
}

FILE* fopen(const char* path, const char* how) {
    static const auto hidden = Hidden<FILE* (*)(const char*, const char*)>("fopen");
    NoteOpen(path);
    return hidden(path, how);
}

FILE* fopen64(const char* path, const char* how) {
    static const auto hidden = Hidden<FILE* (*)(const char*, const char*)>("fopen64");
    NoteOpen(path);
    return hidden(path, how);
}

DIR* opendir(const char* path) {
    static const auto hidden = Hidden<DIR* (*)(const char*)>("opendir");
    NoteOpen(path);
    return hidden(path);
}

int socket(int domain, int type, int protocol) noexcept {
    static const auto hidden = Hidden<int (*)(int, int, int)>("socket");
    if (domain == AF_NETLINK && protocol == NETLINK_KOBJECT_UEVENT) ++deviceEventSockets;
    return hidden(domain, type, protocol);
}

}  // extern "C"
