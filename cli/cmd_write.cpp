// zaliv-cli write IMAGE --device N|PATH [--device ...]: a ready image onto a card (or several at once),
// with the window's questions asked on the terminal. Exit status 0 only once every card said "Готово".

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// One card's voice while several are written at once: every line it says begins with the card as the
// operator named it, and the lines of the cards' threads never run into each other. Questions (asked
// before any card is written, one card after another) go to the terminal as usual; the progress is a
// plain line now and then.
class CardVoice : public Operator {
  public:
    CardVoice(CliOperator& terminal, std::mutex& lock, const QString& name)
        : terminal_(terminal), lock_(lock), prefix_("[" + name.toStdString() + "] ") {}

    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        const std::lock_guard lock(lock_);
        std::fputs(prefix_.c_str(), stderr);
        return terminal_.ShowMessage(text, caption, icon, buttons);
    }
    void ShowStatus(const std::string& text) override { Say(text); }
    void HideStatus() override {}
    void SetProgressMax(std::uint32_t) override {}
    void SetProgress(std::uint32_t) override {}
    void SetProgressText(const std::string& text) override { Say(text); }

  private:
    void Say(const std::string& text) {
        const std::lock_guard lock(lock_);
        std::fprintf(stderr, "%s%s\n", prefix_.c_str(), text.c_str());
        std::fflush(stderr);
    }

    CliOperator& terminal_;
    std::mutex& lock_;
    std::string prefix_;
};

int RunWrite(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("device"), QStringLiteral("disks")},
                       {QStringLiteral("yes"), QStringLiteral("force"), QStringLiteral("no-verify")});
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужен ровно один файл образа")};
    const QStringList devices = args.Values(QStringLiteral("device"));
    if (devices.isEmpty()) throw CliError{QStringLiteral("нужен параметр --device")};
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
    std::vector<std::string> paths;
    bool allListed = true;
    for (const QString& device : devices) {
        const std::string path = CardPath(*disks, device);
        if (std::find(paths.begin(), paths.end(), path) != paths.end())
            throw CliError{QStringLiteral("%1 — эта карта уже названа").arg(device)};
        paths.push_back(path);
        bool listed = false;
        for (const DeviceEntry& e : list.entries) listed = listed || e.path == path;
        if (!listed && !args.Flag(QStringLiteral("force")))
            throw CliError{QStringLiteral("%1 — не карта памяти из списка (zaliv-cli devices); "
                                          "записать на нее можно только с --force")
                               .arg(device)};
        allListed = allListed && listed;
    }
    if (!allListed) disks = DisksForForce(std::move(disks), folder);
    const WriteOptions options{.verify = !args.Flag(QStringLiteral("no-verify"))};

    if (paths.size() == 1) {
        const WriteOutcome outcome = WriteImageToCard(*disks, paths[0], *image, op, options);
        if (const char* hint = HintFor(outcome)) PrintErr(QString::fromUtf8(hint) + u'\n');
        return outcome == WriteOutcome::Done ? 0 : 1;
    }

    // Several cards: each asked about first, then all written at once, then a word for each.
    std::mutex lock;
    std::vector<std::unique_ptr<CardVoice>> voices;
    std::vector<Operator*> ops;
    for (const QString& device : devices) {
        voices.push_back(std::make_unique<CardVoice>(op, lock, device));
        ops.push_back(voices.back().get());
    }
    const std::vector<WriteOutcome> outcomes = WriteImageToCards(*disks, paths, *image, ops, options);
    qsizetype done = 0;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const WriteOutcome outcome = outcomes[std::size_t(i)];
        done += outcome == WriteOutcome::Done;
        if (const char* hint = HintFor(outcome))
            PrintErr(QStringLiteral("[%1] ").arg(devices[i]) + QString::fromUtf8(hint) + u'\n');
    }
    PrintErr(QStringLiteral("Записано и проверено карт: %1 из %2\n").arg(done).arg(devices.size()));
    return done == devices.size() ? 0 : 1;
}

const CliRegistration registration(
    {"write", "ОБРАЗ --device N|ПУТЬ [--device ...] [--yes] [--force] [--no-verify] [--disks ПАПКА]",
     "записать готовый образ на карту с нулевого сектора и прочитать его обратно для проверки "
     "(N — номер устройства из zaliv-cli devices; несколько --device — на все эти карты сразу, "
     "сначала вопросы по каждой; --yes отвечает «да» на вопросы; --force — и на устройство, "
     "которого нет в списке карт; --no-verify — без проверки)",
     70, RunWrite});

}  // namespace
