// zaliv-cli write IMAGE --device N|PATH: a ready image onto a card, with the window's questions asked
// on the terminal. Exit status 0 only once the card said "Готово".

#include <filesystem>
#include <memory>
#include <optional>

#include "cli/cli.h"
#include "device/discovery.h"
#include "device/file_disk_access.h"
#include "device/image_source.h"
#include "device/writer.h"
#ifdef __linux__
#include "device/linux_disk_access.h"
#endif

namespace {

bool IsNumber(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The path the disk layer names a card by, for what the operator typed: a drive number as the card
// list shows it, a path as the list gives it, or (Linux) a device node such as /dev/sdb.
std::string CardPath(DiskAccess& disks, const QString& given) {
    if (IsNumber(given)) {
        bool ok = false;
        const std::uint32_t number = given.toUInt(&ok);
        if (!ok) throw CliError{QStringLiteral("нет устройства с номером %1").arg(given)};
        return disks.DiskPath(number);
    }
    const std::optional<std::string> path = disks.PathOfDiskName(given.toStdString());
    if (!path) throw CliError{QStringLiteral("%1 — раздел; нужна карта целиком").arg(given)};
    return *path;
}

// Every disk the machine has that the writer may take, removable or not: for --force alone.
std::unique_ptr<DiskAccess> DisksForForce(std::unique_ptr<DiskAccess> usual, const QString& folder) {
#ifdef __linux__
    if (folder.isEmpty() && qEnvironmentVariableIsEmpty(DiskFolderVariable)) {
        LinuxRoots roots;
        roots.loopDevicesAreCards = true;
        return std::make_unique<LinuxDiskAccess>(roots);
    }
#endif
    (void)folder;
    return usual;
}

const char* HintFor(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::NoRights:
            return "Нет прав на запись в устройство: запустите zaliv-cli от имени root (sudo) "
                   "или добавьте пользователя в группу disk и войдите заново.";
        case WriteOutcome::Busy:
            return "Карта занята: закройте программы, открывшие файлы на карте, и повторите.";
        default:
            return nullptr;
    }
}

int RunWrite(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("device"), QStringLiteral("disks")},
                       {QStringLiteral("yes"), QStringLiteral("force"), QStringLiteral("no-verify")});
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужен ровно один файл образа")};
    const QString device = args.Required(QStringLiteral("device"));
    CliOperator op(args.Flag(QStringLiteral("yes")));

    // Checked and written from one descriptor; a pipe or a device is refused at once, never waited on.
    const std::optional<ImageSource> image = ImageSource::Open(args.Positional()[0].toStdString());
    if (!image || CheckImageFile(*image) == 0) {
        op.ShowMessage(TextBadImageFile, CaptionError, MessageIcon::Error, MessageButtons::Ok);
        return 1;
    }

    const QString folder = args.Value(QStringLiteral("disks")).value_or(QString());
    std::unique_ptr<DiskAccess> disks;
    if (!folder.isEmpty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder.toStdString(), error))
            throw CliError{QStringLiteral("нет такой папки: %1").arg(folder)};
        disks = std::make_unique<FileDiskAccess>(LoadFileDisks(folder.toStdString()));
    } else {
        disks = MakeDiskAccess();
    }

    // Only what the window would offer is written, unless the operator insists.
    PhysicalDeviceList list;
    ScanDevices(*disks, CountDiskNames(*disks), list, {});
    const std::string path = CardPath(*disks, device);
    bool listed = false;
    for (const DeviceEntry& e : list.entries) listed = listed || e.path == path;
    if (!listed) {
        if (!args.Flag(QStringLiteral("force")))
            throw CliError{QStringLiteral("%1 — не карта памяти из списка (zaliv-cli devices); "
                                          "записать на нее можно только с --force")
                               .arg(device)};
        disks = DisksForForce(std::move(disks), folder);
    }

    const WriteOutcome outcome =
        WriteImageToCard(*disks, path, *image, op, {.verify = !args.Flag(QStringLiteral("no-verify"))});
    if (const char* hint = HintFor(outcome)) PrintErr(QString::fromUtf8(hint) + u'\n');
    return outcome == WriteOutcome::Done ? 0 : 1;
}

const CliRegistration registration(
    {"write", "ОБРАЗ --device N|ПУТЬ [--yes] [--force] [--no-verify] [--disks ПАПКА]",
     "записать готовый образ на карту с нулевого сектора и прочитать его обратно для проверки "
     "(N — номер устройства из zaliv-cli devices; --yes отвечает «да» на вопросы; --force — и на "
     "устройство, которого нет в списке карт; --no-verify — без проверки)",
     70, RunWrite});

}  // namespace
