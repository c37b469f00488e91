// zaliv-cli write IMAGE --device N|PATH: a ready image onto a card, with the window's questions asked
// on the terminal. Exit status 0 only once the card said "Готово".

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "device/discovery.h"
#include "device/file_disk_access.h"
#include "device/writer.h"
#ifdef __linux__
#include "device/linux_disk_access.h"
#endif

namespace {

// Ctrl+C, a TERM signal and the terminal closing (HUP) end a write as they always did, but not in
// silence: the operator is told whether the card was touched. Nothing is written before the copy
// begins (the progress maximum is its first step); from then on the card may hold part of the image,
// until "Готово" says the write is over.
enum WriteStage : int { BeforeCopy, Copying, Done };
volatile std::sig_atomic_t stage = BeforeCopy;

constexpr std::string_view StoppedBeforeCopyText = "\nПрервано: на карту ничего не записано\n";
constexpr std::string_view StoppedDuringCopyText =
    "\nПрервано во время записи: образ на карте может быть неполным, запишите его заново\n";

extern "C" void OnStopSignal(int signal) {
    if (stage != Done) {
        const std::string_view text = stage == Copying ? StoppedDuringCopyText : StoppedBeforeCopyText;
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text.data(), text.size());
    }
    // Then the signal's own end, so that the exit status still names it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class WriteOperator : public CliOperator {
  public:
    using CliOperator::CliOperator;
    void SetProgressMax(std::uint32_t maximum) override {
        stage = Copying;
        CliOperator::SetProgressMax(maximum);
    }
    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        if (text == TextDone) stage = Done;
        return CliOperator::ShowMessage(text, caption, icon, buttons);
    }
};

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

int RunWrite(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("device"), QStringLiteral("disks")},
                       {QStringLiteral("yes"), QStringLiteral("force"), QStringLiteral("verbose")});
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужен ровно один файл образа")};
    const QString device = args.Required(QStringLiteral("device"));
    const std::string image = args.Positional()[0].toStdString();
    WriteOperator op(args.Flag(QStringLiteral("yes")));
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, OnStopSignal);

    if (CheckImageFile(image) == 0) {
        op.SetFileInQuestion(args.Positional()[0]);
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

#ifdef __linux__
    // Which way the card is taken: the device node itself, or through the system's disk service.
    if (auto* backend = dynamic_cast<LinuxDiskAccess*>(disks.get());
        backend && args.Flag(QStringLiteral("verbose")))
        backend->ReportRoutes(
            [](const std::string& line) { PrintErr(QString::fromStdString(line) + u'\n'); });
#endif
    const WriteOutcome outcome = WriteImageToCard(*disks, path, image, op);
    return outcome == WriteOutcome::Done ? 0 : 1;
}

const CliRegistration registration(
    {"write", "ОБРАЗ --device N|ПУТЬ [--yes] [--force] [--verbose] [--disks ПАПКА]",
     "записать готовый образ на карту с нулевого сектора (N — номер устройства из zaliv-cli devices; "
     "--yes отвечает «да» на вопросы; --force — и на устройство, которого нет в списке карт; "
     "--verbose показывает, как открыта карта: напрямую или через службу дисков udisks2)",
     70, RunWrite});

}  // namespace
