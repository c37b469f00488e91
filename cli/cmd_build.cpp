// zaliv-cli build: the image of a voice bank into a file, as "Сохранить образ" builds it.

#include <csignal>
#include <cstdio>

#include "cli/cli.h"
#include "common/model.h"
#include "image/builder.h"
#include "voices/voice_table.h"
#include "voices/volume.h"

namespace {

// Ctrl-C (or a TERM signal) ends the build the way Esc does in the window: at the next voice, with the
// partial file deleted. A signal handler can only reach a flag of the process.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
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

DeviceModel ParseModel(const QString& text) {
    const std::pair<const char*, DeviceModel> models[] = {
        {"5m", DeviceModel::Model5M}, {"6", DeviceModel::Model6}, {"56", DeviceModel::Model56}};
    for (const auto& [name, model] : models)
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return model;
    throw CliError{QStringLiteral("модель должна быть 5m, 6 или 56, а не «%1»").arg(text)};
}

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
    const DeviceModel model = ParseModel(args.Required("model"));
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
        if (terminal) {
            std::fprintf(stderr, "\r\033[K%d из %d: %s", row, count,
                         table.Cell(row, ColFileName).toUtf8().constData());
            op.progressLineOpen = row < count;
            if (row == count) std::fputs("\n", stderr);
            std::fflush(stderr);
        }
        return interrupted == 0;
    };
    const auto previousInt = std::signal(SIGINT, OnInterrupt);
    const auto previousTerm = std::signal(SIGTERM, OnInterrupt);
    const bool built = BuildImage(table, model, output, op, hooks);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (!built && interrupted) PrintErr(QStringLiteral("\nПрервано: файл образа удален\n"));
    return built ? 0 : 1;
}

const CliRegistration registration(
    {"build", "--model 5m|6|56 --output ФАЙЛ [--list СПИСОК]... [ЗВУК.tlm]... [--max-volume БАЙТ] [--yes]",
     "собрать образ карты в ФАЙЛ из голосов списков и звуковых файлов в том порядке, в каком они названы "
     "(--yes отвечает OK на вопросы о непринятых файлах)",
     20, RunBuild, true});

}  // namespace
