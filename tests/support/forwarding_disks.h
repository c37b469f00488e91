#pragma once
// Bases for decorators of the disk interface in tests: every entry goes on to the wrapped object, so
// a decorator overrides only the entries it changes.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/disk_access.h"

// An open disk that forwards every entry to the handle it wraps (and closes it when it goes). A run of
// pieces goes piece by piece through WriteDisk, so that a decorator of WriteDisk sees every piece.
class ForwardingDiskHandle : public DiskHandle {
  public:
    explicit ForwardingDiskHandle(DiskHandlePtr inner) : inner_(std::move(inner)) {}

    bool CheckMedia() override { return inner_->CheckMedia(); }
    std::optional<DiskGeometry> GetGeometry() override { return inner_->GetGeometry(); }
    bool SeekDisk(std::uint32_t offset) override { return inner_->SeekDisk(offset); }
    bool WriteDisk(std::span<const std::uint8_t> bytes) override { return inner_->WriteDisk(bytes); }
    bool LockDisk() override { return inner_->LockDisk(); }
    bool WriteBehind() override { return inner_->WriteBehind(); }
    bool FlushDisk() override { return inner_->FlushDisk(); }
    bool ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        return inner_->ReadDisk(offset, bytes);
    }
    void RereadDisk() override { inner_->RereadDisk(); }

  private:
    DiskHandlePtr inner_;
};

// Disks that forward every entry to the DiskAccess they wrap, which outlives them.
class ForwardingDiskAccess : public DiskAccess {
  public:
    explicit ForwardingDiskAccess(DiskAccess& inner) : inner_(inner) {}

    std::uint32_t CountDiskNames() override { return inner_.CountDiskNames(); }
    std::string DiskPath(std::uint32_t number) override { return inner_.DiskPath(number); }
    std::optional<std::string> PathOfDiskName(const std::string& name) override {
        return inner_.PathOfDiskName(name);
    }
    OpenedDisk OpenDisk(const std::string& path, DiskMode mode) override {
        return inner_.OpenDisk(path, mode);
    }
    std::vector<std::string> VolumeNames() override { return inner_.VolumeNames(); }
    std::optional<std::uint32_t> GetVolumeDiskNumber(const std::string& volume) override {
        return inner_.GetVolumeDiskNumber(volume);
    }
    bool VolumeHasEntries(const std::string& volume) override { return inner_.VolumeHasEntries(volume); }
    bool VolumeHoldsFile(const std::string& volume, const std::string& path) override {
        return inner_.VolumeHoldsFile(volume, path);
    }
    UnmountResult UnmountDiskVolumes(std::uint32_t number) override {
        return inner_.UnmountDiskVolumes(number);
    }
    void DismountVolume(std::uint32_t number, const std::string& volume) override {
        inner_.DismountVolume(number, volume);
    }

  private:
    DiskAccess& inner_;
};
