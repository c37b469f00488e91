#pragma once
// The system's disk service (udisks2) on the system bus, for a user who may not open a card's device
// node: it unmounts the card's file systems and hands over an open descriptor of the card once polkit
// has agreed (on a desktop, after the desktop's own agent asked for a password).
//
// Plain calls over sd-bus, each on a connection of its own that is closed before it returns. The bus
// is the one DBUS_SYSTEM_BUS_ADDRESS names, the system's own otherwise. A card is always found by its
// device number, never by a name, and a disk udisks2 calls the system's own or whose drive is not
// removable is never unmounted or opened.
//
// Every call blocks (see SetUdisksWaitHook for a window). Those that may wait for a password prompt
// (unmounting, opening) wait up to InteractiveTimeout; the others up to QuestionTimeout (enough for the
// service to be started on demand).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

#include "device/disk_access.h"
#include "device/linux_tables.h"

inline constexpr std::chrono::seconds UdisksQuestionTimeout{10};
inline constexpr std::chrono::minutes UdisksInteractiveTimeout{5};

// Why udisks2 did not do what was asked.
enum class UdisksFailure {
    None,
    NoService,      // no system bus, or udisks2 does not answer on it
    NotFound,       // no block device of udisks2 has that device number (gone, or hidden from it)
    SystemDisk,     // udisks2 calls the disk the system's own
    NotRemovable,   // the disk has no drive, or its drive is not removable
    NotAuthorized,  // polkit refused
    Cancelled,      // the user dismissed the password prompt
    Busy,           // a file system of the card is in use, or the card is held by someone else
    Failed,         // anything else udisks2 or the bus reported
};

struct UdisksError {
    UdisksFailure failure = UdisksFailure::None;
    std::string cause;  // udisks2's or the bus's own text, as it came (empty with None)
    bool Failed() const { return failure != UdisksFailure::None; }
};

// What udisks2 says of a block device and its drive.
struct UdisksCard {
    std::string object;  // the block object, /org/freedesktop/UDisks2/block_devices/sdb
    std::string device;  // its device node, /dev/sdb
    DeviceNumber number;
    std::uint64_t bytes = 0;
    bool hintSystem = true;
    bool hasDrive = false;
    bool removable = false;       // Drive.Removable
    bool mediaRemovable = false;  // Drive.MediaRemovable
    std::string vendor, model;    // of the drive, as udisks2 gives them (often empty for card readers)
};

// A descriptor this program owns; closed when destroyed unless released to a new owner.
class OwnedDescriptor {
  public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(other.Release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.Release();
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// Runs hook about every 50 ms while a call that may wait for a password prompt (unmounting, opening)
// waits for udisks2, so that a window keeps painting meanwhile; an empty hook (the default) waits
// without. The hook must not call udisks2 itself.
void SetUdisksWaitHook(std::function<void()> hook);

// Whether udisks2 answers on the system bus (starting it when the bus starts services on demand).
// None when it does; NoService with the cause otherwise.
UdisksError CheckUdisks();

// The block device of that device number with its drive, whatever it is (a system disk too, so that
// the card list may show a vendor and model). None, and why in error, when udisks2 has none.
std::optional<UdisksCard> FindUdisksCard(DeviceNumber number, UdisksError& error);

// Why the card may not be written through udisks2: SystemDisk when udisks2 calls it the system's own,
// NotRemovable when it has no drive or its drive is neither removable nor of removable media; None
// when it may.
UdisksError UdisksRefusal(const UdisksCard& card);

// Unmounts every mounted file system of the card of that device number and of its partitions, asking
// polkit with interaction allowed. None once none of them is mounted any more. A file system that is
// busy ends it with Busy and udisks2's cause; those unmounted before it stay unmounted.
UdisksError UnmountUdisksCard(DeviceNumber number);

// Opens the card of that device number for reading and writing, exclusively (the kernel refuses while
// a file system of the card is mounted anywhere or another program holds it exclusively), asking
// polkit with interaction allowed. The descriptor is the card's block device itself; on failure it is
// empty and error says why.
OwnedDescriptor OpenUdisksCard(DeviceNumber number, UdisksError& error);

// The operator's line naming why udisks2 gave no card: the program's words for the failure, then
// udisks2's own cause after a colon.
std::string UdisksFailureLine(const UdisksError& error);

// The line for a user who may not open the card's device node while the disk service does not answer
// either: what would let the program write (the service running, or root), with the service's cause.
std::string NoWayToCardLine(const UdisksError& service);

// The card of that device number opened for writing through the disk service, for a user who may not
// open its device node: found by its device number and refused when udisks2 calls it a system disk or
// its drive is not removable (NotACard, or Gone when udisks2 does not know it, with the line naming
// why). Until LockDisk the handle only describes the card: its size is udisks2's Block.Size (sysfs's
// sectors when that gives none), and nothing of the card is touched, so that capacity and the
// questions work before the card is given up. LockDisk has udisks2 unmount every file system of the
// card and its partitions and hand over the card opened read-write with O_EXCL (polkit may ask the
// user for a password in both), checks with sameCard that the card was not swapped meanwhile, and
// takes the card's lock; from then on everything goes through that descriptor exactly as on a card
// opened directly. A LockDisk that fails says why through WhyNotLocked.
OpenedDisk OpenUdisksDisk(DeviceNumber number, std::uint64_t sysfsSectors, std::function<bool()> sameCard);
