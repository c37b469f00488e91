// zaliv-cli devices: the cards the window would offer, one per line with its device path.

#include <filesystem>
#include <memory>

#include "cli/cli.h"
#include "device/discovery.h"
#include "device/file_disk_access.h"

namespace {

int RunDevices(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("disks")}, {QStringLiteral("long")});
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
    const bool longForm = args.Flag(QStringLiteral("long"));
    for (const DeviceEntry& e : list.entries) {
        out += QString::fromStdString(e.text) + u'\t' + QString::fromStdString(e.path);
        // --long: the reader's vendor and model, to tell readers apart.
        if (longForm)
            out += u'\t' + (e.drive.empty() ? QStringLiteral("?") : QString::fromStdString(e.drive));
        out += u'\n';
    }
    PrintOut(out);
    // No card is not a failure, but an empty answer would look like one that went wrong.
    if (list.entries.empty()) PrintErr(QStringLiteral("Карт памяти не найдено\n"));
    return 0;
}

const CliRegistration registration(
    {"devices", "[--long] [--disks ПАПКА]",
     "показать карты памяти, на которые можно записать образ (--long: и производителя с моделью "
     "устройства чтения; --disks или ZALIV_DISK_FOLDER: диски-файлы N.img из папки вместо настоящих)",
     60, RunDevices});

}  // namespace
