// zaliv-cli build: the image of a voice bank into a file, as "Сохранить образ" builds it.

#include <csignal>
#include <cstdio>

#include <QFileInfo>

#include "cli/cli.h"
#include "common/model.h"
#include "image/builder.h"
#include "voices/list_file.h"
#include "voices/voice_table.h"
#include "voices/volume.h"

namespace {

// Ctrl-C (or a TERM signal) ends the build the way Esc does in the window: at the next voice, with the
// partial file deleted. A signal handler can only reach a flag of the process.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

// Notes whether the operator stopped the adding of files in a refusal's box.
class BuildOperator : public CliOperator {
  public:
    Answer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        if (progressLineOpen) std::fputs("\n", stderr);
        progressLineOpen = false;
        const Answer answer = CliOperator::ShowMessage(text, caption, icon, buttons);
        if (buttons == MessageButtons::OkCancel && answer == Answer::Cancel) stopped = true;
        return answer;
    }
    bool stopped = false;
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
    const CliArgs args(arguments, {"model", "output", "list", "max-volume"}, {});
    const DeviceModel model = ParseModel(args.Required("model"));
    const QString output = args.Required("output");
    const std::uint32_t maxVolume =
        args.Value("max-volume") ? ParseVolume(*args.Value("max-volume")) : DefaultMaxVolume;

    VoiceTable table;
    BuildOperator op;
    const auto refresh = [&] { RefreshVoiceTable(table); };
    for (const QString& list : args.Values("list")) {
        // Relative entries are found beside the list, as the window finds them after its open dialog.
        if (!AddListVoices(table, list, QFileInfo(list).absolutePath(), op, refresh)) return 1;
        if (op.stopped) return 1;
    }
    for (const QString& path : args.Positional())
        if (AddVoiceFile(table, path, op, refresh) == 0) return 1;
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
    {"build", "--model 5m|6|56 --output FILE [--list LISTFILE] [--max-volume BYTES] [SOUND.tlm ...]",
     "собрать образ карты из голосов списка и названных файлов в FILE", 20, RunBuild});

}  // namespace
