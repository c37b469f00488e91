#pragma once
// A card image file open for reading: what the writer copies onto the card and reads again to verify
// it, through one descriptor from the check of its magic to the last comparison, so that the card gets
// the bytes of the file that was checked (or built) whatever happens to its name meanwhile. Plain C++.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

class ImageSource {
  public:
    // Opens the file at path for reading without ever waiting on it: a named pipe, a socket, a device
    // or a folder is refused at once, as is a file that cannot be opened. With noLinks, a link at the
    // path itself is refused too (for files the program made itself).
    static std::optional<ImageSource> Open(const std::string& path, bool noLinks = false);

    ImageSource(ImageSource&& other) noexcept;
    ImageSource& operator=(ImageSource&& other) noexcept;
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    ~ImageSource();

    // The path it was opened by, for messages and for telling where the file lies.
    const std::string& Path() const { return path_; }
    // The file's size when it was opened.
    std::uint64_t Size() const { return size_; }
    // Reads exactly bytes.size() bytes from the byte offset. False when the file gives fewer (it
    // shrank) or the read fails.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

  private:
    ImageSource(std::intptr_t handle, std::string path, std::uint64_t size)
        : handle_(handle), path_(std::move(path)), size_(size) {}

    std::intptr_t handle_;  // a descriptor on Linux, a HANDLE on Windows; -1 once moved from
    std::string path_;
    std::uint64_t size_;
};
