/*
 * Reaches a card through the udisks2 service on the system bus, for a process that may not open
 * the device itself. OpenUdisksDisk looks the card up by device number, applies UdisksRefusal and
 * returns a handle that knows just the size. LockDisk on that handle then unmounts the card, has
 * the service open it exclusively, checks the descriptor and hands it to a LinuxDiskHandle, which
 * does the real reading and writing. Each public bus operation opens its own connection and
 * fetches the object list afresh, so no stale picture is kept; the one thing shared between calls
 * is the wait hook.
 */
#include "device/linux_udisks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>

#include "device/linux_disk_access.h"

namespace {

constexpr const char* Service = "org.freedesktop.UDisks2";
constexpr const char* RootObject = "/org/freedesktop/UDisks2";
constexpr const char* ManagerObject = "/org/freedesktop/UDisks2/Manager";
// The closing dot is part of the prefix, so cutting it off "org.freedesktop.UDisks2.Block" leaves
// exactly "Block".
constexpr const char* InterfacePrefix = "org.freedesktop.UDisks2.";

// Mounts stacked on one another give up one layer per pass; no card has anywhere near this many.
constexpr int MaxUnmountPasses = 16;

// sd-bus counts timeouts in unsigned microseconds: 2 seconds become 2000000.
constexpr std::uint64_t Microseconds(std::chrono::seconds timeout) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

// The D-Bus errors that mean something to the operator; every other one is Failed.
struct ErrorName {
    const char* name;
    UdisksFailure failure;
};
// ErrorOf compares full names with this table before it looks at system errors or message text. A
// dismissed prompt counts as Cancelled, unlike the other two authorization errors of udisks2.
constexpr ErrorName ErrorNames[] = {
    {"org.freedesktop.UDisks2.Error.NotAuthorized", UdisksFailure::NotAuthorized},
    {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", UdisksFailure::NotAuthorized},
    {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", UdisksFailure::Cancelled},
    {"org.freedesktop.UDisks2.Error.Cancelled", UdisksFailure::Cancelled},
    {"org.freedesktop.UDisks2.Error.DeviceBusy", UdisksFailure::Busy},
    {"org.freedesktop.DBus.Error.AccessDenied", UdisksFailure::NotAuthorized},
    {"org.freedesktop.DBus.Error.ServiceUnknown", UdisksFailure::NoService},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", UdisksFailure::NoService},
    {"org.freedesktop.DBus.Error.NoServer", UdisksFailure::NoService},
    {"org.freedesktop.DBus.Error.Disconnected", UdisksFailure::NoService},
    {"org.freedesktop.DBus.Error.UnknownObject", UdisksFailure::NotFound},
};

// udisks2 reports a refused exclusive open as a plain failure carrying the system's text for EBUSY,
// in its own language or in ours.
bool SaysBusy(const std::string& message) {
    return message.find("Device or resource busy") != std::string::npos ||
           message.find(std::strerror(EBUSY)) != std::string::npos;
}

// The result is a negative errno, as sd-bus returns it. The cause is the first of these that
// exists: the message, the error name, the system's text for the errno. The kind is then judged
// from the most specific sign to the vaguest, ending at Failed.
UdisksError ErrorOf(const sd_bus_error& error, int result) {
    const std::string message = error.message ? error.message : "";
    std::string cause = !message.empty() ? message : error.name ? error.name : std::strerror(-result);
    // With no D-Bus error set, the errno alone decides: a timeout is Failed, and anything else is
    // taken as having no connection to the service.
    if (!sd_bus_error_is_set(&error))
        return {result == -ETIMEDOUT ? UdisksFailure::Failed : UdisksFailure::NoService, std::move(cause)};
    for (const ErrorName& known : ErrorNames)
        if (sd_bus_error_has_name(&error, known.name)) return {known.failure, std::move(cause)};
    // The bus's own trouble, reported by sd-bus under the system's error number.
    if (error.name && std::strncmp(error.name, "System.Error.", 13) == 0) {
        // This turns a name such as "System.Error.ENOENT" back into ENOENT. The listed codes mean
        // a missing socket or a refused or broken connection; others go on to the busy test below.
        const int e = sd_bus_error_get_errno(&error);
        if (e == ENOENT || e == ECONNREFUSED || e == ECONNRESET || e == ENOTCONN || e == EPIPE)
            return {UdisksFailure::NoService, std::move(cause)};
    }
    return {SaysBusy(message) ? UdisksFailure::Busy : UdisksFailure::Failed, std::move(cause)};
}

// Frees the strings sd-bus may have put into the error on every way out. It cannot be copied,
// because two copies would free the same strings.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error); }
};

struct BusCloser {
    // Queued messages are sent before the connection is closed and its reference dropped.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Opens a new connection that belongs to the caller alone. On failure the result is null and error
// says NoService. The default timeout set here serves calls that pass none of their own, such as
// the property read in CheckUdisks.
Bus OpenBus(UdisksError& error) {
    sd_bus* bus = nullptr;
    const int result = sd_bus_open_system(&bus);
    if (result < 0) {
        error = {UdisksFailure::NoService, std::string("system bus: ") + std::strerror(-result)};
        return nullptr;
    }
    (void)sd_bus_set_method_call_timeout(bus, Microseconds(UdisksQuestionTimeout));
    return Bus(bus);
}

// A method call of udisks2; interactive ones may make polkit ask the user for a password.
Message NewCall(sd_bus* bus, const std::string& object, const std::string& interface, const char* member,
                bool interactive) {
    sd_bus_message* message = nullptr;
    // The caller must test for null before appending arguments or sending.
    if (sd_bus_message_new_method_call(bus, &message, Service, object.c_str(), interface.c_str(), member) < 0)
        return nullptr;
    if (interactive) (void)sd_bus_message_set_allow_interactive_authorization(message, 1);
    return Message(message);
}

// Blocks until the answer, an error or the timeout. error is written on failure alone, so a caller
// may pass the same one through several calls; a reply that is returned belongs to the caller.
Message Call(sd_bus* bus, sd_bus_message* call, std::chrono::seconds timeout, UdisksError& error) {
    BusError busError;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call(bus, call, Microseconds(timeout), &busError.error, &reply);
    if (result < 0) {
        error = ErrorOf(busError.error, result);
        return nullptr;
    }
    return Message(reply);
}

// What runs while a call that may wait for a password prompt waits; none unless a window set one.
std::function<void()>& WaitHook() {
    // One hook serves the whole process. It is built on first use, so setting it does not depend
    // on the order in which globals are initialized.
    static std::function<void()> hook;
    return hook;
}

// On a quiet bus this makes the hook run about 20 times a second.
constexpr std::chrono::milliseconds WaitStep{50};

struct SlotUnref {
    // Dropping the slot of an unanswered call also cancels it, so its handler can no longer run.
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

// Call for the calls that may wait for a password prompt: while the answer is awaited, the wait hook
// runs about every WaitStep.
Message CallWaiting(sd_bus* bus, sd_bus_message* call, std::chrono::seconds timeout, UdisksError& error) {
    // A copy is used, so the hook may call SetUdisksWaitHook while it runs without destroying
    // itself.
    const std::function<void()> hook = WaitHook();
    if (!hook) return Call(bus, call, timeout, error);
    // sd-bus holds the address of this local until the call ends. It is declared before ownSlot,
    // so the slot is destroyed first and no handler can write into a dead object.
    struct Pending {
        Message reply;
        bool done = false;
    } pending;
    // The lambda captures nothing, because sd-bus takes a plain function pointer and passes the
    // state through data.
    const sd_bus_message_handler_t answered = [](sd_bus_message* m, void* data, sd_bus_error*) {
        auto* p = static_cast<Pending*>(data);
        // sd-bus lends the message for the duration of the handler, so a reference of our own is
        // needed to read it later.
        p->reply = Message(sd_bus_message_ref(m));
        p->done = true;
        return 0;
    };
    sd_bus_slot* slot = nullptr;
    int result = sd_bus_call_async(bus, &slot, call, answered, &pending, Microseconds(timeout));
    // Whatever ends the wait, the slot goes with it, and with it a call still pending.
    const std::unique_ptr<sd_bus_slot, SlotUnref> ownSlot(result >= 0 ? slot : nullptr);
    const auto waitStep = static_cast<std::uint64_t>(std::chrono::microseconds(WaitStep).count());
    // The answer is delivered from inside sd_bus_process, so the loop must keep processing. A
    // positive result means work was done and more may be queued, so done is tested again without
    // sleeping; zero means the bus is idle and it is time to wait. A negative result from either
    // call ends the loop.
    while (result >= 0 && !pending.done) {
        result = sd_bus_process(bus, nullptr);
        if (result > 0 || result < 0) continue;
        result = sd_bus_wait(bus, waitStep);
        if (result >= 0) hook();
    }
    if (result < 0) {
        // The connection itself failed and there is no error reply, so an unset error makes
        // ErrorOf judge by the errno.
        const BusError none;
        error = ErrorOf(none.error, result);
        return nullptr;
    }
    // An asynchronous call delivers errors, a timeout included, as an ordinary message to the
    // handler, so they have to be looked for here. The errno is positive and is negated to suit
    // ErrorOf.
    if (const sd_bus_error* failed = sd_bus_message_get_error(pending.reply.get())) {
        error = ErrorOf(*failed, -sd_bus_message_get_errno(pending.reply.get()));
        return nullptr;
    }
    // The explicit move is needed because a member of a local is not moved implicitly, and a
    // Message cannot be copied.
    return std::move(pending.reply);
}

// ---- The objects udisks2 manages, as far as they matter here ----

using Value = std::variant<std::monostate, bool, std::uint64_t, std::string, std::vector<std::string>>;
// Properties by "Interface.Name", the interface without udisks2's prefix: "Block.DeviceNumber".
using Properties = std::map<std::string, Value>;
using Objects = std::map<std::string, Properties>;

constexpr const char* WantedInterfaces[] = {"Block", "Drive", "Filesystem", "Partition"};

// Accepts an interface when its name after the prefix equals a wanted one in full, so
// "PartitionTable" does not pass for "Partition". shortName is left alone when the answer is
// false.
bool Wanted(const char* interface, std::string& shortName) {
    const std::size_t prefix = std::strlen(InterfacePrefix);
    if (std::strncmp(interface, InterfacePrefix, prefix) != 0) return false;
    for (const char* wanted : WantedInterfaces)
        if (std::strcmp(interface + prefix, wanted) == 0) {
            shortName = wanted;
            return true;
        }
    return false;
}

// A byte string of udisks2 (device nodes, mount points) ends with a NUL that is not part of it.
std::string FromBytes(const void* data, std::size_t size) {
    std::string text(static_cast<const char*>(data), size);
    // The bytes "/dev/sdb" plus NUL come in as nine and leave as eight. Without the cut,
    // comparisons and messages would carry the NUL along.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// One variant of a property; types this program does not read are skipped.
bool ReadValue(sd_bus_message* m, Value& value) {
    char type = 0;
    const char* contents = nullptr;
    // Peeking does not advance the message; it tells which type the variant holds before anything
    // is read.
    if (sd_bus_message_peek_type(m, &type, &contents) < 0 || type != 'v' || !contents) return false;
    const std::string signature = contents;
    // The skip still moves past the variant, or the next read would start in the wrong place. The
    // value stays monostate, and the result is true because nothing went wrong.
    if (signature != "b" && signature != "t" && signature != "s" && signature != "o" && signature != "ay" &&
        signature != "aay")
        return sd_bus_message_skip(m, "v") >= 0;
    if (sd_bus_message_enter_container(m, 'v', contents) < 0) return false;
    bool ok = true;
    if (signature == "b") {
        // sd-bus stores a D-Bus boolean as an int, so reading straight into a bool would write
        // past it.
        int b = 0;
        ok = sd_bus_message_read_basic(m, 'b', &b) >= 0;
        value = b != 0;
    } else if (signature == "t") {
        std::uint64_t t = 0;
        ok = sd_bus_message_read_basic(m, 't', &t) >= 0;
        value = t;
    } else if (signature == "s" || signature == "o") {
        // The pointer leads into the message and dies with it, hence the copy into a std::string.
        const char* s = nullptr;
        ok = sd_bus_message_read_basic(m, signature[0], &s) >= 0 && s;
        if (ok) value = std::string(s);
    } else if (signature == "ay") {
        const void* data = nullptr;
        std::size_t size = 0;
        ok = sd_bus_message_read_array(m, 'y', &data, &size) >= 0;
        if (ok) value = FromBytes(data, size);
    } else {
        std::vector<std::string> list;
        // An "aay" is an array of byte strings, so it has one more container to enter and leave
        // than "ay".
        ok = sd_bus_message_enter_container(m, 'a', "ay") >= 0;
        const void* data = nullptr;
        std::size_t size = 0;
        int r = 0;
        // Each inner array read gives a positive result and the end of the list gives 0. A
        // negative result ends the loop too, which is why r is tested again afterwards.
        while (ok && (r = sd_bus_message_read_array(m, 'y', &data, &size)) > 0)
            list.push_back(FromBytes(data, size));
        ok = ok && r >= 0 && sd_bus_message_exit_container(m) >= 0;
        value = std::move(list);
    }
    // Leaving the variant brings the message back to the level of the caller's dictionary entry.
    return ok && sd_bus_message_exit_container(m) >= 0;
}

// The properties of one interface, a{sv}.
bool ReadProperties(sd_bus_message* m, const std::string& interface, Properties& properties) {
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    int r = 0;
    // Entering an entry gives 0 once the array is used up and a negative number on an error; the
    // return below tells the two apart.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read_basic(m, 's', &name) < 0 || !name) return false;
        Value value;
        if (!ReadValue(m, value)) return false;
        // A property of an unread type is left out of the map, so Get answers for it as for one
        // that is absent.
        if (!std::holds_alternative<std::monostate>(value))
            properties[interface + "." + name] = std::move(value);
        if (sd_bus_message_exit_container(m) < 0) return false;
    }
    return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// The answer of GetManagedObjects, a{oa{sa{sv}}}, keeping the interfaces read here.
bool ReadObjects(sd_bus_message* m, Objects& objects) {
    if (sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}") < 0) return false;
    int r = 0;
    while ((r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        if (sd_bus_message_read_basic(m, 'o', &path) < 0 || !path) return false;
        // The object gets an entry even when none of its interfaces is wanted. Later searches pass
        // over it by asking Has.
        Properties& properties = objects[path];
        if (sd_bus_message_enter_container(m, 'a', "{sa{sv}}") < 0) return false;
        int s = 0;
        while ((s = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
            const char* interface = nullptr;
            if (sd_bus_message_read_basic(m, 's', &interface) < 0 || !interface) return false;
            std::string shortName;
            if (Wanted(interface, shortName)) {
                // The bare name is the mark that Has looks for. Property keys contain a dot, as in
                // "Block.Size", so they cannot overwrite it.
                properties[shortName] = std::monostate{};  // the interface is there, whatever it holds
                if (!ReadProperties(m, shortName, properties)) return false;
            } else if (sd_bus_message_skip(m, "a{sv}") < 0) {
                return false;
            }
            if (sd_bus_message_exit_container(m) < 0) return false;
        }
        // Two levels are closed here: first the array of interfaces, then the entry of this
        // object.
        if (s < 0 || sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0)
            return false;
    }
    return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

template <typename T>
T Get(const Properties& properties, const std::string& name, T otherwise = {}) {
    const auto it = properties.find(name);
    if (it == properties.end()) return otherwise;
    const T* value = std::get_if<T>(&it->second);
    return value ? *value : otherwise;
}

bool Has(const Properties& properties, const std::string& interface) {
    return properties.count(interface) != 0;
}

// Fetches all objects in one answer, so block devices, partitions and drives can be matched within
// one snapshot. On failure error is filled and nothing partly read is returned.
std::optional<Objects> ManagedObjects(sd_bus* bus, UdisksError& error) {
    Message call = NewCall(bus, RootObject, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", false);
    if (!call) {
        error = {UdisksFailure::Failed, "GetManagedObjects: no message"};
        return std::nullopt;
    }
    Message reply = Call(bus, call.get(), UdisksQuestionTimeout, error);
    if (!reply) return std::nullopt;
    Objects objects;
    if (!ReadObjects(reply.get(), objects)) {
        error = {UdisksFailure::Failed, "GetManagedObjects: answer not understood"};
        return std::nullopt;
    }
    return objects;
}

// Packs both parts into one number in the system's dev_t layout, to compare with udisks2 and with
// fstat. For example, 8:17 becomes 8 * 256 + 17 = 2065.
std::uint64_t DevOf(DeviceNumber number) {
    return static_cast<std::uint64_t>(makedev(number.major, number.minor));
}

// The block object of that device number: the only way a card is found, never by its name.
std::optional<UdisksCard> CardIn(const Objects& objects, DeviceNumber number, UdisksError& error) {
    for (const auto& [path, properties] : objects) {
        if (!Has(properties, "Block") ||
            Get<std::uint64_t>(properties, "Block.DeviceNumber") != DevOf(number))
            continue;
        UdisksCard card;
        card.object = path;
        card.device = Get<std::string>(properties, "Block.Device");
        card.number = number;
        card.bytes = Get<std::uint64_t>(properties, "Block.Size");
        // A missing hint counts as true, so a disk udisks2 says nothing about is refused as a
        // system disk.
        card.hintSystem = Get<bool>(properties, "Block.HintSystem", true);
        // The drive is a separate object, linked by its path, and "/" stands for none. If it is
        // not in the snapshot, hasDrive is not set here and UdisksRefusal turns the card down.
        const std::string drive = Get<std::string>(properties, "Block.Drive");
        const auto it = objects.find(drive);
        if (drive != "/" && it != objects.end() && Has(it->second, "Drive")) {
            card.hasDrive = true;
            card.removable = Get<bool>(it->second, "Drive.Removable");
            card.mediaRemovable = Get<bool>(it->second, "Drive.MediaRemovable");
            card.vendor = Get<std::string>(it->second, "Drive.Vendor");
            card.model = Get<std::string>(it->second, "Drive.Model");
        }
        return card;
    }
    error = {UdisksFailure::NotFound, "no block device " + std::to_string(number.major) + ":" +
                                          std::to_string(number.minor) + " known to udisks2"};
    return std::nullopt;
}

// The card of that device number, when it may be written through udisks2.
std::optional<UdisksCard> WritableCard(sd_bus* bus, DeviceNumber number, UdisksError& error,
                                       Objects* objects = nullptr) {
    // The lookup and the refusal test share one snapshot, and objects receives that same snapshot,
    // so the mounts examined afterwards belong to the state that was approved. objects is not
    // touched on failure.
    std::optional<Objects> all = ManagedObjects(bus, error);
    if (!all) return std::nullopt;
    std::optional<UdisksCard> card = CardIn(*all, number, error);
    if (!card) return std::nullopt;
    if (const UdisksError refusal = UdisksRefusal(*card); refusal.Failed()) {
        error = refusal;
        return std::nullopt;
    }
    // The card holds its own copies of the strings, so moving the map away does not harm it.
    if (objects) *objects = std::move(*all);
    return card;
}

// The mounted file systems of the card and of its partitions.
std::vector<std::string> MountedFileSystems(const Objects& objects, const std::string& card) {
    std::vector<std::string> mounted;
    for (const auto& [path, properties] : objects) {
        // A file system may lie directly on the card, where the paths are equal, or on a
        // partition, whose table property names the card.
        const bool ofCard = path == card || Get<std::string>(properties, "Partition.Table") == card;
        if (ofCard && Has(properties, "Filesystem") &&
            !Get<std::vector<std::string>>(properties, "Filesystem.MountPoints").empty())
            mounted.push_back(path);
    }
    return mounted;
}

}  // namespace

// An empty function returns later calls to plain blocking. A wait already under way goes on with
// the hook it copied.
void SetUdisksWaitHook(std::function<void()> hook) {
    WaitHook() = std::move(hook);
}

// Reads the service's version merely to see whether it answers; the version itself is not kept. A
// result without a failure means the service can be used.
UdisksError CheckUdisks() {
    UdisksError error;
    Bus bus = OpenBus(error);
    if (!bus) return error;
    BusError busError;
    char* version = nullptr;
    const int result =
        sd_bus_get_property_string(bus.get(), Service, ManagerObject, "org.freedesktop.UDisks2.Manager",
                                   "Version", &busError.error, &version);
    // Freed before the result is looked at, so both ways out are covered; on failure the pointer
    // is still null, which free accepts.
    std::free(version);
    if (result >= 0) return {};
    error = ErrorOf(busError.error, result);
    // Whatever stops the service from answering means it is not there for us.
    error.failure = UdisksFailure::NoService;
    return error;
}

// Describes whatever device has this number, a system disk included. Whether it may be written is
// a separate question for UdisksRefusal.
std::optional<UdisksCard> FindUdisksCard(DeviceNumber number, UdisksError& error) {
    error = {};
    Bus bus = OpenBus(error);
    if (!bus) return std::nullopt;
    const std::optional<Objects> objects = ManagedObjects(bus.get(), error);
    if (!objects) return std::nullopt;
    return CardIn(*objects, number, error);
}

UdisksError UdisksRefusal(const UdisksCard& card) {
    // The system hint is tested first, so a system disk on a removable drive is still reported as
    // SystemDisk.
    if (card.hintSystem) return {UdisksFailure::SystemDisk, "udisks2: HintSystem of " + card.device};
    if (!card.hasDrive) return {UdisksFailure::NotRemovable, "udisks2: no drive for " + card.device};
    // Either flag is enough: a card reader may stay in place while its medium comes out.
    if (!card.removable && !card.mediaRemovable)
        return {UdisksFailure::NotRemovable, "udisks2: the drive of " + card.device + " is not removable"};
    return {};
}

UdisksError UnmountUdisksCard(DeviceNumber number) {
    UdisksError error;
    Bus bus = OpenBus(error);
    if (!bus) return error;
    for (int pass = 0; pass < MaxUnmountPasses; ++pass) {
        Objects objects;
        // Mounts and permission are read again in each pass, because an unmount may uncover
        // another mount below. With two stacked mounts, the first two passes remove one each and
        // the third finds none and succeeds.
        const std::optional<UdisksCard> card = WritableCard(bus.get(), number, error, &objects);
        if (!card) return error;
        const std::vector<std::string> mounted = MountedFileSystems(objects, card->object);
        if (mounted.empty()) return {};
        for (const std::string& object : mounted) {
            Message call = NewCall(bus.get(), object, "org.freedesktop.UDisks2.Filesystem", "Unmount", true);
            // The 0 is the number of entries in the options dictionary, which udisks2 expects even
            // when empty.
            if (!call || sd_bus_message_append(call.get(), "a{sv}", 0) < 0)
                return {UdisksFailure::Failed, "Unmount: no message"};
            // No forced unmount: a file system in use keeps the card from being written.
            if (!CallWaiting(bus.get(), call.get(), UdisksInteractiveTimeout, error)) return error;
        }
    }
    return {UdisksFailure::Busy, "udisks2: a file system of the card stays mounted"};
}

// Expects the card to be unmounted already: O_EXCL makes the kernel refuse a block device that is
// mounted or otherwise held exclusively. On success the caller owns the descriptor; an empty one
// means error tells why.
OwnedDescriptor OpenUdisksCard(DeviceNumber number, UdisksError& error) {
    error = {};
    Bus bus = OpenBus(error);
    if (!bus) return {};
    const std::optional<UdisksCard> card = WritableCard(bus.get(), number, error);
    if (!card) return {};
    Message call = NewCall(bus.get(), card->object, "org.freedesktop.UDisks2.Block", "OpenDevice", true);
    // The flags go as int32: udisks2 ignores them in any other type, and then opens a mounted card.
    // Read and write: what is written is read back through the same descriptor.
    if (!call || sd_bus_message_append(call.get(), "sa{sv}", "rw", 1, "flags", "i",
                                       static_cast<std::int32_t>(O_EXCL)) < 0) {
        error = {UdisksFailure::Failed, "OpenDevice: no message"};
        return {};
    }
    Message reply = CallWaiting(bus.get(), call.get(), UdisksInteractiveTimeout, error);
    if (!reply) return {};
    // The number read here is borrowed from the reply. The duplicate made below starts at 3, clear
    // of the standard streams, and is closed on exec so child processes do not inherit it.
    int received = -1;
    if (sd_bus_message_read_basic(reply.get(), 'h', &received) < 0 || received < 0) {
        error = {UdisksFailure::Failed, "OpenDevice: no descriptor in the answer"};
        return {};
    }
    // The message owns what it received; ours is a copy that outlives it.
    OwnedDescriptor fd(::fcntl(received, F_DUPFD_CLOEXEC, 3));
    if (!fd) {
        error = {UdisksFailure::Failed, std::string("OpenDevice: ") + std::strerror(errno)};
        return {};
    }
    // The descriptor must be that very card, whatever the service handed over.
    struct stat st {};
    // st_rdev is the number of the device the node stands for; st_dev would name the file system
    // holding the node.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISBLK(st.st_mode) ||
        st.st_rdev != static_cast<dev_t>(DevOf(number))) {
        error = {UdisksFailure::Failed, "OpenDevice: the descriptor is not " + card->device};
        return {};
    }
    return fd;
}

namespace {

struct FailureText {
    UdisksFailure failure;
    const char* text;
};
// UdisksFailureLine searches this table, so a new failure kind needs a row here to get a text of
// its own.
constexpr FailureText FailureTexts[] = {
    {UdisksFailure::None, ""},
    {UdisksFailure::NoService, "Служба дисков udisks2 не отвечает"},
    {UdisksFailure::NotFound, "Служба дисков не видит это устройство"},
    {UdisksFailure::SystemDisk, "Служба дисков считает устройство системным диском"},
    {UdisksFailure::NotRemovable, "Устройство не является съемным"},
    {UdisksFailure::NotAuthorized, "Доступ к устройству не разрешен"},
    {UdisksFailure::Cancelled, "Запрос пароля отменен"},
    {UdisksFailure::Busy, "Устройство занято"},
    {UdisksFailure::Failed, "Ошибка службы дисков"},
};

}  // namespace

std::string UdisksFailureLine(const UdisksError& error) {
    std::string line;
    for (const FailureText& entry : FailureTexts)
        if (entry.failure == error.failure) line = entry.text;
    // The separator is added when there is a text before it, so Busy with the cause "x" ends in ":
    // x" and a kind without text shows the cause alone.
    if (!error.cause.empty()) line += (line.empty() ? "" : ": ") + error.cause;
    return line;
}

// Takes just the cause from the error and puts it in parentheses; the failure kind plays no part.
std::string NoWayToCardLine(const UdisksError& service) {
    std::string line =
        "Нет прав на запись в устройство, а служба дисков udisks2 не отвечает: запустите ее (тогда не нужны "
        "ни root, ни группы) или программу от имени root";
    if (!service.cause.empty()) line += " (" + service.cause + ")";
    return line;
}

namespace {

// How the writer takes each failure of the service: as the same kind of OpenDisk failure.
struct FailureKind {
    UdisksFailure failure;
    OpenFailure kind;
};
// None has no row, so KindOf is meant for real failures; whatever is not listed comes out as Gone.
constexpr FailureKind FailureKinds[] = {
    {UdisksFailure::NoService, OpenFailure::Gone},
    {UdisksFailure::NotFound, OpenFailure::Gone},
    {UdisksFailure::SystemDisk, OpenFailure::NotACard},
    {UdisksFailure::NotRemovable, OpenFailure::NotACard},
    {UdisksFailure::NotAuthorized, OpenFailure::NoRights},
    {UdisksFailure::Cancelled, OpenFailure::NoRights},
    {UdisksFailure::Busy, OpenFailure::Busy},
    {UdisksFailure::Failed, OpenFailure::Gone},
};

OpenFailure KindOf(UdisksFailure failure) {
    for (const FailureKind& entry : FailureKinds)
        if (entry.failure == failure) return entry.kind;
    return OpenFailure::Gone;
}

// The card as udisks2 describes it until LockDisk, then the card itself through the descriptor the
// service handed over.
class UdisksDiskHandle : public DiskHandle {
  public:
    UdisksDiskHandle(DeviceNumber number, std::uint64_t sectors, std::function<bool()> sameCard)
        : number_(number), sectors_(sectors), sameCard_(std::move(sameCard)) {}

    bool CheckMedia() override { return GetGeometry().has_value(); }
    std::optional<DiskGeometry> GetGeometry() override {
        // Once the card is locked, the real device answers and the size from the service is no
        // longer used.
        if (card_) return card_->GetGeometry();
        // An unknown size gives no geometry, which also makes CheckMedia false.
        if (sectors_ == 0) return std::nullopt;
        // With one track of one sector, the cylinder count equals the sector count: 16777216
        // sectors give 16777216 cylinders. The count is held to the largest 32-bit value.
        return DiskGeometry{.cylinders = std::min<std::uint64_t>(sectors_, UINT32_MAX),
                            .mediaType = RemovableMediaType,
                            .tracksPerCylinder = 1,
                            .sectorsPerTrack = 1};
    }
    // This and the other transfer methods fail until LockDisk has succeeded, so nothing can be
    // written before the card is held.
    bool SeekDisk(std::uint32_t offset) override { return card_ && card_->SeekDisk(offset); }
    bool WriteDisk(std::span<const std::uint8_t> bytes) override { return card_ && card_->WriteDisk(bytes); }
    bool WriteBehind() override { return card_ && card_->WriteBehind(); }
    bool FlushDisk() override { return card_ && card_->FlushDisk(); }
    bool ReadDisk(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        return card_ && card_->ReadDisk(offset, bytes);
    }
    void RereadDisk() override {
        if (card_) card_->RereadDisk();
    }

    bool LockDisk() override {
        if (card_) return false;  // taken once; a second LockDisk is another holder's
        // Unmounting has to come before opening, as the exclusive open fails while a file system
        // is mounted. A refusal at any later step closes the descriptor and leaves card_ empty,
        // but the card stays unmounted.
        if (const UdisksError unmount = UnmountUdisksCard(number_); unmount.Failed()) return Refuse(unmount);
        UdisksError error;
        OwnedDescriptor fd = OpenUdisksCard(number_, error);
        if (!fd) return Refuse(error);
        // Asked after the open, so a card exchanged during a long password prompt is noticed. The
        // descriptor check compares device numbers, and another card can get the same one.
        if (!sameCard_()) return Refuse({UdisksFailure::NotFound, "the card was changed"});
        if (!HoldDiskLock(fd.Get()))
            return Refuse({UdisksFailure::Busy, "the card is locked by another program"});
        // Release hands the descriptor over, so LinuxDiskHandle is now responsible for it. Setting
        // card_ is the last step, as it opens the way for reads and writes.
        card_ = std::make_unique<LinuxDiskHandle>(fd.Release(), true);
        return true;
    }
    LockRefusal WhyNotLocked() const override { return refusal_; }

  private:
    // Keeps the reason for WhyNotLocked and returns false, so that LockDisk can refuse in a single
    // statement.
    bool Refuse(const UdisksError& error) {
        refusal_ = {KindOf(error.failure), UdisksFailureLine(error)};
        return false;
    }

    DeviceNumber number_;
    // Counted in units of 512 bytes; 0 means the size is not known.
    std::uint64_t sectors_;
    // LockDisk calls this without a test, so it must not be empty: calling an empty std::function
    // throws.
    std::function<bool()> sameCard_;
    // Null until LockDisk succeeds; every method that behaves differently before and after the
    // lock decides by this pointer.
    std::unique_ptr<LinuxDiskHandle> card_;
    LockRefusal refusal_;
};

}  // namespace

// Neither unmounts nor opens anything, so looking at a card does not disturb it or ask for a
// password. A failed lookup and a refused card both return a null handle with the kind and the
// text of the failure.
OpenedDisk OpenUdisksDisk(DeviceNumber number, std::uint64_t sysfsSectors, std::function<bool()> sameCard) {
    UdisksError error;
    const std::optional<UdisksCard> card = FindUdisksCard(number, error);
    if (card) error = UdisksRefusal(*card);
    if (error.Failed()) return {nullptr, KindOf(error.failure), UdisksFailureLine(error)};
    // Bytes become 512-byte sectors, so 1048576 bytes give 2048. When the service reports no size,
    // the count passed by the caller is used instead.
    const std::uint64_t sectors = card->bytes != 0 ? card->bytes / 512 : sysfsSectors;
    return {std::make_unique<UdisksDiskHandle>(number, sectors, std::move(sameCard))};
}
