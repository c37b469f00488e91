// zaliv-cli write IMAGE --device N|PATH [--device ...]: a ready image onto a card (or several at once),
// with the window's questions asked on the terminal. Exit status 0 only once every card said "Готово".

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
        if (text == TextDone && oneCard) stage = Done;
        return CliOperator::ShowMessage(text, caption, icon, buttons);
    }
    bool oneCard = true;  // with several, the write is over only when every card's is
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
    void SetProgressMax(std::uint32_t) override { stage = Copying; }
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
                       {QStringLiteral("yes"), QStringLiteral("force"), QStringLiteral("no-verify"),
                        QStringLiteral("verbose")});
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужен ровно один файл образа")};
    const QStringList devices = args.Values(QStringLiteral("device"));
    if (devices.isEmpty()) throw CliError{QStringLiteral("нужен параметр --device")};
    WriteOperator op(args.Flag(QStringLiteral("yes")));
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, OnStopSignal);

    // Checked and written from one descriptor; a pipe or a device is refused at once, never waited on.
    const std::optional<ImageSource> image = ImageSource::Open(args.Positional()[0].toStdString());
    if (!image || CheckImageFile(*image) == 0) {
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
#ifdef __linux__
    // Which way each card is taken: the device node itself, or through the system's disk service.
    if (auto* backend = dynamic_cast<LinuxDiskAccess*>(disks.get());
        backend && args.Flag(QStringLiteral("verbose")))
        backend->ReportRoutes(
            [](const std::string& line) { PrintErr(QString::fromStdString(line) + u'\n'); });
#endif

    if (paths.size() == 1) {
        const WriteOutcome outcome = WriteImageToCard(*disks, paths[0], *image, op, options);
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
    op.oneCard = false;
    const std::vector<WriteOutcome> outcomes = WriteImageToCards(*disks, paths, *image, ops, options);
    stage = Done;
    const auto done = std::count(outcomes.begin(), outcomes.end(), WriteOutcome::Done);
    PrintErr(QStringLiteral("Записано и проверено карт: %1 из %2\n").arg(done).arg(devices.size()));
    return done == devices.size() ? 0 : 1;
}

const CliRegistration registration(
    {"write",
     "ОБРАЗ --device N|ПУТЬ [--device ...] [--yes] [--force] [--no-verify] [--verbose] [--disks ПАПКА]",
     "записать готовый образ на карту с нулевого сектора и прочитать его обратно для проверки "
     "(N — номер устройства из zaliv-cli devices; несколько --device — на все эти карты сразу, "
     "сначала вопросы по каждой; --yes отвечает «да» на вопросы; --force — и на устройство, "
     "которого нет в списке карт; --no-verify — без проверки; --verbose показывает, как открыта "
     "карта: напрямую или через службу дисков udisks2)",
     70, RunWrite});

}  // namespace
