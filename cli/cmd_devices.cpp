// zaliv-cli devices: the cards the window would offer, one per line with its device path.

#include <filesystem>
#include <memory>

#include "cli/cli.h"
#include "device/discovery.h"
#include "device/file_disk_access.h"

namespace {

int RunDevices(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("disks")}, {});
    if (!args.Positional().isEmpty())
        throw CliError{QStringLiteral("лишний аргумент: %1").arg(args.Positional()[0])};

    std::unique_ptr<DiskAccess> disks;
    if (const auto folder = args.Value(QStringLiteral("disks"))) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder->toStdString(), error))
            throw CliError{QStringLiteral("нет такой папки: %1").arg(*folder)};
        disks = std::make_unique<FolderDiskAccess>(folder->toStdString());
    } else {
        disks = MakeDiskAccess();
    }

    PhysicalDeviceList list;
    ScanDevices(*disks, CountDiskNames(*disks), list, {});
    QString out;
    for (const DeviceEntry& e : list.entries)
        out += QString::fromStdString(e.text) + u'\t' + QString::fromStdString(e.path) + u'\n';
    PrintOut(out);
    // No card is not a failure, but an empty answer would look like one that went wrong.
    if (list.entries.empty()) PrintErr(QStringLiteral("Карт памяти не найдено\n"));
    return 0;
}

const CliRegistration registration(
    {"devices", "[--disks ПАПКА]",
     "показать карты памяти, на которые можно записать образ (--disks или ZALIV_DISK_FOLDER: диски-файлы "
     "N.img из папки вместо настоящих)",
     60, RunDevices});

}  // namespace
