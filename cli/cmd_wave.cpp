// zaliv-cli wave ЗВУК.tlm --output ФАЙЛ.wav: the preview wave of a voice, as the player would play it.
// zaliv-cli play ЗВУК.tlm: plays that wave looped on the sound server until Enter or Ctrl+C.

#include <unistd.h>
#include <csignal>
#include <stdexcept>

#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>

#include "cli/cli.h"
#include "player/preview_player.h"
#include "player/preview_wave.h"
#include "player/sound_output.h"

namespace {

QString OnlySoundFile(const CliArgs& args) {
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужен ровно один звуковой файл")};
    return args.Positional().front();
}

int RunWave(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("output")}, {});
    const QString sound = OnlySoundFile(args);
    const QString output = args.Required(QStringLiteral("output"));

    CliOperator op;
    const std::optional<QByteArray> wave =
        WithInputFile(op, sound, [&] { return ReadPreviewWave(sound, op); });
    if (!wave) return 1;
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(*wave) != wave->size() || !file.commit()) {
        PrintErr(QStringLiteral("Ошибка: не удалось записать %1: %2\n").arg(output, file.errorString()));
        return 1;
    }
    PrintOut(QStringLiteral("%1: %2 отсчетов, %3 байт\n")
                 .arg(output)
                 .arg((wave->size() - qsizetype(WaveHeaderSize)) / 2)
                 .arg(wave->size()));
    return 0;
}

// Ctrl+C, termination and the terminal closing (HUP) reach the event loop through a pipe, so the sound
// is stopped in order.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

int RunPlay(const QStringList& arguments) {
    const CliArgs args(arguments, {}, {});
    const QString sound = OnlySoundFile(args);

    CliOperator op;
    const std::unique_ptr<SoundOutput> output = MakeSystemSoundOutput();
    PreviewPlayer player(*output, op);
    if (!WithInputFile(op, sound, [&] { return player.StartPreview(sound); })) return 1;
    if (!op.Messages().empty()) return 1;  // no sound output: nothing to wait for

    if (::pipe(signalPipe) != 0) throw std::runtime_error("pipe");
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, OnSignal);
    QSocketNotifier stopSignal(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    // Enter, or the end of standard input when nobody is there to press it.
    QSocketNotifier enter(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&enter, &QSocketNotifier::activated, [] {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) <= 0 || c == '\n') QCoreApplication::quit();
    });

    PrintErr(QStringLiteral("Прослушивание %1 (Enter или Ctrl+C — остановить)\n").arg(sound));
    QCoreApplication::exec();
    player.StopPreview();
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return 0;
}

const CliRegistration waveRegistration({"wave", "ЗВУК.tlm --output ФАЙЛ.wav",
                                        "записать голос в файл WAVE так, как его проигрывает прослушивание",
                                        60, RunWave});
const CliRegistration playRegistration({"play", "ЗВУК.tlm", "прослушать голос по кругу до Enter или Ctrl+C",
                                        61, RunPlay});

}  // namespace
