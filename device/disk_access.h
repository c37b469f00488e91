#pragma once
// The raw disk operations that the card list and the writer are built on. Everything above this
// interface is platform-free; each platform (and the file-backed stand-in used by the tests) is one
// implementation of it. Plain C++: no platform types, no Qt. Every path that passes here (a disk's
// device path, an image file, a volume's folder) is UTF-8; windows_path.h converts it where it meets
// the system.
//
// Two kinds of object, kept apart on purpose:
//   - DiskAccess describes: which disks there are, their paths, their volumes; a card of the list
//     (see discovery.h) is only such a description, a text and a path;
//   - a DiskHandle acts: it is what OpenDisk gives for such a path, and everything done to an open
//     disk (its medium and geometry, seek and write, flush, lock, reread, close) is done through it.
//     It lives for one procedure: opened, used and closed in the same call.
//
// Volumes (the file systems that live on a disk) are named by text: a drive letter ("E") on Windows,
// a mount point ("/media/card") on Linux, whatever the backend chose for a file-backed disk. The same
// name is what the operator sees wherever a message names the volume.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A disk's geometry, as the platform reports it. Platforms that only know a sector count report it
// as cylinders = sectors, one track per cylinder, one sector per track.
struct DiskGeometry {
    std::uint64_t cylinders = 0;
    std::uint32_t mediaType = 0;
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 512;  // reported, never used: the program counts 512 bytes per sector
};

// Media types of the geometry record (named apart from the platform's own names for them).
inline constexpr std::uint32_t RemovableMediaType = 11;
inline constexpr std::uint32_t FixedMediaType = 12;

// Only the low byte of the media type field is compared.
inline constexpr bool IsRemovableMedia(const DiskGeometry& geometry) {
    return (geometry.mediaType & 0xFFu) == RemovableMediaType;
}

// The sector count the program works with: the geometry product in unsigned 32 bits (only the low
// 32 bits of the cylinder count take part).
inline constexpr std::uint32_t SectorCountOf(const DiskGeometry& geometry) {
    return static_cast<std::uint32_t>(geometry.cylinders) * geometry.tracksPerCylinder *
           geometry.sectorsPerTrack;
}

// The card size in whole mebibytes, as the list and the writer's size warning show it.
inline constexpr std::uint32_t MebibytesOf(const DiskGeometry& geometry) {
    return SectorCountOf(geometry) >> 11;
}

// The drive number of a device path: the whole decimal number that ends it. None when the path does
// not end in a digit or the number does not fit in 32 bits.
inline std::optional<std::uint32_t> DriveNumberOf(const std::string& path) {
    std::size_t begin = path.size();
    while (begin > 0 && path[begin - 1] >= '0' && path[begin - 1] <= '9') --begin;
    if (begin == path.size()) return std::nullopt;
    std::uint64_t number = 0;
    for (std::size_t i = begin; i < path.size(); ++i) {
        number = number * 10 + static_cast<std::uint64_t>(path[i] - '0');
        if (number > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// How a disk is opened: Probe only describes it (a medium, a geometry) and lets others read and
// write; ReadWrite is for reading the capacity of the chosen card and for writing an image.
enum class DiskMode { Probe, ReadWrite };

// Why OpenDisk gave no disk. The writer tells the operator the same message for each, and the command
// line adds how to get the rights or free the card.
enum class OpenFailure {
    NoRights,  // the system refused this user the disk
    Busy,      // another holder has the disk for itself
    Gone,      // no disk answers to the path (never there, pulled out, or a path of another form)
    NotACard,  // the disk is there but is no card this program writes (a fixed or the system's disk)
};

// How letting go of a card's volumes ended.
enum class UnmountResult {
    Unmounted,   // none of the card's volumes is mounted any more
    Busy,        // one is in use (or another disk's file system lies over it) and stays
    NotAllowed,  // the system does not let this user unmount it
};

// An open disk: what the card list asks of a disk it probes, and everything the writer does to the card
// it writes. OpenDisk makes it; it lives for one procedure and is closed by its destruction, so that no
// path out of a procedure leaves a disk open. A handle opened with Probe answers CheckMedia and
// GetGeometry and refuses everything else; the other entries are for a handle opened ReadWrite. The
// DiskAccess that made a handle outlives it.
class DiskHandle {
  public:
    // Closes the disk. What was written is on the disk once it returns.
    virtual ~DiskHandle() = default;
    DiskHandle(const DiskHandle&) = delete;
    DiskHandle& operator=(const DiskHandle&) = delete;

    // Called by the scan on each disk it opened. Returns true when a medium is present (a card reader
    // with no card gives false).
    virtual bool CheckMedia() = 0;

    // Called by the scan, when a card is chosen and before a write. Returns the geometry, or none when
    // the disk gives none (no medium, or the disk went away).
    virtual std::optional<DiskGeometry> GetGeometry() = 0;

    // Called by the writer once, before the first write. Returns true when the next write starts at
    // that byte offset.
    virtual bool SeekDisk(std::uint32_t offset) = 0;

    // Called by the writer for each piece of an image. The piece need not be a whole number of
    // sectors (the last piece of a ready image may end part way). Returns true when every byte was
    // written; false otherwise, also for a write past the disk's end.
    virtual bool WriteDisk(std::span<const std::uint8_t> bytes) = 0;

    // Called by the writer for a run of consecutive pieces: the same as WriteDisk for each in turn,
    // stopping at the first that fails, which is what this does unless a backend gathers them into
    // fewer calls of the system (Linux: writev). Returns true when every piece was written.
    virtual bool WritePieces(std::span<const std::span<const std::uint8_t>> pieces) {
        for (const std::span<const std::uint8_t> piece : pieces)
            if (!WriteDisk(piece)) return false;
        return true;
    }

    // Called by the writer right after DiskAccess::UnmountDiskVolumes, before the first write. Takes the
    // disk for this program alone until the handle is closed, so that nothing mounts or probes it
    // meanwhile (Linux: the disk opened again with O_EXCL and an exclusive flock, which the device
    // manager honours). Returns false when another holder has it; nothing is written then.
    virtual bool LockDisk() = 0;

    // Called by the writer every few MiB while it writes the card. Starts putting on the medium what was
    // written since the call before, and waits until what that call started is there: the data never
    // lags far behind the progress bar, and the disk stays busy while the next pieces are written.
    // Returns false when the medium refused what was written.
    virtual bool WriteBehind() = 0;

    // Called by the writer after the last piece. Returns true when every byte written has reached the
    // medium (its own cache included); false when the medium refused it.
    virtual bool FlushDisk() = 0;

    // Called by the writer after the flush to verify what the card holds. Reads bytes.size() bytes from
    // the byte offset of the medium itself, past every cache of the system on the way (Linux: O_DIRECT;
    // Windows: FILE_FLAG_NO_BUFFERING), so that a card that kept less than it was given shows it, even
    // while another program holds the disk open. The writer passes offsets that are multiples of 4096
    // and buffers aligned to 4096, of a whole number of 4096-byte blocks except for the last read; the
    // handle copes with the rest. Returns false when the medium gives less or refuses.
    virtual bool ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;

    // Called by the writer after the copy, whatever its outcome, before the handle is closed. Asks the
    // system to read the card's partition table afresh, so that the system's view of the card is the
    // image just written and no longer its old file system. Nothing is reported.
    virtual void RereadDisk() = 0;

    // After a LockDisk that gave false: why, when the disk can tell more than "held by another" (a
    // card taken through the system's disk service: polkit refused, or a file system stayed in use),
    // and the operator's line naming the cause. Busy with no line otherwise.
    struct LockRefusal {
        OpenFailure failure = OpenFailure::Busy;
        std::string line;
    };
    virtual LockRefusal WhyNotLocked() const { return {}; }

  protected:
    DiskHandle() = default;
};
using DiskHandlePtr = std::unique_ptr<DiskHandle>;

// What OpenDisk gives: the open disk, or none and why.
struct OpenedDisk {
    DiskHandlePtr disk;                       // null when the disk could not be opened
    OpenFailure failure = OpenFailure::Gone;  // why, when disk is null; means nothing otherwise
    std::string line = {};  // the operator's line naming the cause, under the program's message; may be empty
};

// The machine's disks and their volumes, as descriptions: what is there, how it is named, and how to
// open it. Everything done to an opened disk goes through its DiskHandle.
class DiskAccess {
  public:
    virtual ~DiskAccess() = default;

    // Called before every scan of the card list. Assumes nothing.
    // Returns the bound of drive numbers worth probing: drives 1 to the result minus 1 are probed.
    // Windows: the number of "PhysicalDrive" device names; Linux: the highest disk sequence number
    // plus one. 0 when the platform cannot tell (nothing is probed then).
    virtual std::uint32_t CountDiskNames() = 0;

    // Called by the scan for each drive number it probes. Assumes nothing about whether the drive
    // exists. Returns the device path of drive N, which ends in N in decimal and is what OpenDisk
    // takes ("\\.\PhysicalDrive" + N on Windows).
    virtual std::string DiskPath(std::uint32_t number) = 0;

    // Called by the command line for a card the operator named otherwise than by its drive number.
    // Assumes nothing about the text. Returns the path OpenDisk takes for the disk it names: on Linux
    // the device node of a whole disk ("/dev/sdb") gives that disk's DiskPath; any other text comes back
    // as it is, for OpenDisk to judge. None for the node of a partition: a card is written whole.
    virtual std::optional<std::string> PathOfDiskName(const std::string& name) = 0;

    // Called by the scan (Probe), when a card is chosen and by the writer (ReadWrite). Assumes nothing
    // about the path: any text may come in. Returns the open disk, or none and why: also when the
    // path names no disk this backend will open in that mode.
    virtual OpenedDisk OpenDisk(const std::string& path, DiskMode mode) = 0;

    // Called when the writer looks for the volumes of a card. Assumes nothing. Returns the names of
    // the volumes it should look at, in the order it looks at them: the letters C to Z on Windows,
    // the mounted file systems of the mount table on Linux. A name listed here may still fail below.
    virtual std::vector<std::string> VolumeNames() = 0;

    // Called for each name of VolumeNames. Returns the drive number of the disk on which the
    // volume's first extent lies, or none when the volume cannot be questioned or spans several disks.
    virtual std::optional<std::uint32_t> GetVolumeDiskNumber(const std::string& volume) = 0;

    // Called by the writer before it overwrites a card whose volume it found. Returns true when the
    // root directory of the volume holds at least one entry of any kind; false when it holds none
    // or cannot be read.
    virtual bool VolumeHasEntries(const std::string& volume) = 0;

    // Called by the writer for each volume of the card, before any question, with the path of the image
    // it is about to write. Returns true when that file lies on the volume: the image would be gone with
    // the volume once it is let go of, so it is refused. Linux: the same file system as the mount point;
    // Windows: the file's volume has that letter.
    virtual bool VolumeHoldsFile(const std::string& volume, const std::string& path) = 0;

    // Called by the writer once both of its warnings are answered, before anything is written, with
    // the drive number of the card it opened for writing. Lets go of every mounted volume of that
    // disk and of its partitions, found by the disk's identity and never by a volume's name (Linux:
    // unmounts each file system whose device number is the card's, never lazily; Windows: locks and
    // dismounts each volume of the drive and keeps it locked until the card's RereadDisk). Returns
    // Unmounted when none of the disk's volumes is mounted any more; otherwise why one stays, and then
    // nothing is written.
    virtual UnmountResult UnmountDiskVolumes(std::uint32_t number) = 0;

    // Called by the writer after the card was closed, with the card's drive number and the first
    // volume it found on it. Asks the system to let go of the card's old file system; a volume that no
    // longer lies on drive N by then is left alone. Nothing is reported.
    virtual void DismountVolume(std::uint32_t number, const std::string& volume) = 0;

    // Called by the scan for each card it lists. Returns the vendor and model of drive N as the
    // system names them, so that the operator can tell card readers apart; empty when unknown.
    virtual std::string DriveName(std::uint32_t number) {
        (void)number;
        return {};
    }
};

// The backend of the platform the program was built for (Linux or Windows, chosen by the build),
// looking at the machine's real disks.
std::unique_ptr<DiskAccess> MakePlatformDiskAccess();
