// zaliv-cli build: the image of a voice bank into a file, as "Сохранить образ" builds it.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "cli/cli.h"
#include "common/model.h"
#include "image/builder.h"
#include "voices/voice_table.h"
#include "voices/volume.h"

namespace {

// Ctrl-C, a TERM signal or the terminal closing (HUP) ends the build the way Esc does in the window: at
// the next voice, with the partial file removed. Once the last voice is reached there is no next one:
// the image is completed, and the operator is told so at once. A signal handler can only reach flags
// of the process and write(2).
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t lastVoiceReached = 0;
volatile std::sig_atomic_t toldTooLate = 0;

constexpr char TooLateText[] =
    "\nСлишком поздно для отмены: последний голос уже копируется, образ будет собран полностью\n";
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int) {
    interrupted = 1;
    if (lastVoiceReached && !toldTooLate) {
        toldTooLate = 1;
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, TooLateText, sizeof TooLateText - 1);
    }
}

// Breaks the progress line of the voice walk before a message.
class BuildOperator : public CliOperator {
  public:
    using CliOperator::CliOperator;
    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        if (progressLineOpen) std::fputs("\n", stderr);
        progressLineOpen = false;
        return CliOperator::ShowMessage(text, caption, icon, buttons);
    }
    bool progressLineOpen = false;  // the progress line of the voice walk waits for its end
};

std::uint32_t ParseVolume(const QString& text) {
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > 0xFFFFFFFFull)
        throw CliError{
            QStringLiteral("--max-volume: нужно число байт от 0 до 4294967295, а не «%1»").arg(text)};
    return std::uint32_t(value);
}

int RunBuild(const QStringList& arguments) {
    const CliArgs args(arguments, {"model", "output", "list", "max-volume"}, {"yes"});
    const DeviceModel model =
        ModelOption(args, {DeviceModel::Model5M, DeviceModel::Model6, DeviceModel::Model56});
    const QString output = args.Required("output");
    const std::uint32_t maxVolume =
        args.Value("max-volume") ? ParseVolume(*args.Value("max-volume")) : DefaultMaxVolume;

    VoiceTable table;
    // --yes answers OK to the questions about refused files, as the operator of the window may.
    BuildOperator op(args.Flag("yes"));
    if (!AddNamedVoices(table, args, op)) return 1;
    RefreshVoiceTable(table);

    std::uint32_t voiceLimit = 0;
    if (!CheckVoiceLimits(model, table.VoiceCount(), table.DataVolume(), maxVolume, MessageButtons::Ok, op,
                          voiceLimit))
        return 1;

    const bool terminal = StandardErrorIsTerminal();
    BuildHooks hooks;
    hooks.voiceReached = [&](int row, int count) {
        // Decided before the voice is shown: a signal that comes once it shows is answered as too late.
        if (interrupted) return false;
        if (row == count) lastVoiceReached = 1;
        if (terminal) {
            std::fprintf(stderr, "\r\033[K%d из %d: %s", row, count,
                         table.Cell(row, ColFileName).toUtf8().constData());
            op.progressLineOpen = row < count;
            if (row == count) std::fputs("\n", stderr);
            std::fflush(stderr);
        }
        return true;
    };
    std::vector<void (*)(int)> previous;
    for (const int s : StopSignals) previous.push_back(std::signal(s, OnInterrupt));
    const bool built = BuildImage(table, model, output, op, hooks);
    for (std::size_t i = 0; i < previous.size(); ++i) std::signal(StopSignals[i], previous[i]);
    if (!built && interrupted)
        PrintErr(QStringLiteral("\nПрервано: образ не собран, файл %1 не изменен\n").arg(output));
    // A signal that came while the handler was being told of the last voice still gets its answer.
    if (built && interrupted && !toldTooLate) PrintErr(QString::fromUtf8(TooLateText));
    return built ? 0 : 1;
}

const CliRegistration registration(
    {"build", "--model 5m|6|56 --output ФАЙЛ [--list СПИСОК]... [ЗВУК.tlm]... [--max-volume БАЙТ] [--yes]",
     "собрать образ карты в ФАЙЛ из голосов списков и звуковых файлов в том порядке, в каком они названы "
     "(--yes отвечает OK на вопросы о непринятых файлах)",
     20, RunBuild, true});

}  // namespace
