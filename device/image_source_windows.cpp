/*
 * Reads an image file through one Windows handle that a single object owns at a time. Open takes
 * only a plain file on a disk and notes its size; a move passes the handle on and leaves -1, which
 * the destructor skips. ReadAt names the offset of each read itself.
 */
#include "device/image_source.h"

#include <algorithm>
#include <utility>

#include <windows.h>

#include "device/windows_path.h"

namespace {

HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

std::optional<ImageSource> ImageSource::Open(const std::string& path, bool noLinks) {
    // A pipe or a device opened here would make the reads wait; only a file on a disk is taken.
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Sharing for reading only keeps others from writing, renaming or deleting the file while it
    // is open.
    const HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    // With noLinks the link itself was opened, and its reparse attribute refuses it here;
    // otherwise these are the attributes of its target.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        CloseHandle(h);
        return std::nullopt;
    }
    return ImageSource(reinterpret_cast<std::intptr_t>(h), path, static_cast<std::uint64_t>(size.QuadPart));
}

ImageSource::ImageSource(ImageSource&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

ImageSource& ImageSource::operator=(ImageSource&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(AsHandle(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
    }
    return *this;
}

ImageSource::~ImageSource() {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

bool ImageSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        const std::uint64_t where = offset + done;
        // The offset goes in as two halves: 5 GiB is 1 in the high one and 0x40000000 in the low.
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        // ReadFile takes a 32-bit length, so larger reads go in steps of at most 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(AsHandle(handle_), bytes.data() + done, want, &got, &at) || got == 0) return false;
        done += got;
    }
    return true;
}
