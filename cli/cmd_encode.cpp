// zaliv-cli encode RECORDING --output VOICE.tlm: a new voice from an ordinary recording.

#include <array>
#include <filesystem>

#include "cli/cli.h"
#include "encoder/encode_recording.h"
#include "voices/sound_file.h"

namespace {

// Makes a voice file out of a recording. RunEncode turns the arguments into EncodeOptions, refuses
// an output that already exists unless forced, lets EncodeRecording do the work while a callback
// feeds the progress display, and ends with a summary line. Mistakes in the arguments are thrown
// as CliError, which main turns into exit status 2; an existing output or a failed encoding is
// shown through the CliOperator and gives 1.
constexpr std::uint32_t ProgressSteps = 1000;

struct CodingOption {
    const char* name;
    SampleCoding coding;
};
constexpr std::array<CodingOption, 3> Codings = {{
    {"adpcm", CodingAdpcm},
    {"pcm8", CodingPcm8},
    {"pcm16", CodingPcm16},
}};

// The match is exact and case-sensitive: pcm8 is found, PCM8 falls through the loop to the error.
SampleCoding CodingOf(const QString& name) {
    for (const CodingOption& c : Codings)
        if (name == QLatin1String(c.name)) return c.coding;
    throw CliError{QStringLiteral("неизвестное кодирование %1 (adpcm, pcm8 или pcm16)").arg(name)};
}

int RunEncode(const QStringList& arguments) {
    const CliArgs args(arguments, {QStringLiteral("output"), QStringLiteral("coding")},
                       {QStringLiteral("normalize"), QStringLiteral("trim"), QStringLiteral("force")});
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужна ровно одна звукозапись")};
    const std::string input = args.Positional().front().toStdString();
    const std::string output = args.Required(QStringLiteral("output")).toStdString();
    EncodeOptions options;
    options.coding = CodingOf(args.Value(QStringLiteral("coding")).value_or(QStringLiteral("adpcm")));
    options.normalize = args.Flag(QStringLiteral("normalize"));
    options.trim = args.Flag(QStringLiteral("trim"));
    const bool force = args.Flag(QStringLiteral("force"));

    CliOperator op;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing too. A path that
    // cannot be examined yields a type other than not_found and is refused as well.
    if (!force &&
        std::filesystem::symlink_status(output, error).type() != std::filesystem::file_type::not_found) {
        op.ShowMessage("Файл " + output + " уже существует (--force заменит его)", CaptionError,
                       MessageIcon::Error, MessageButtons::Ok);
        return 1;
    }
    op.SetProgressMax(ProgressSteps);
    const EncodeResult result =
        EncodeRecording(input, output, force, options, [&](std::uint64_t done, std::uint64_t total) {
            // Multiplying before dividing keeps the fraction: 22050 of 44100 gives 22050 * 1000 /
            // 44100 = 500. A total of 0 would divide by zero, so it reports 0.
            op.SetProgress(total ? std::uint32_t(done * ProgressSteps / total) : 0);
            return true;
        });
    op.SetProgressMax(0);
    if (result.status != EncodeStatus::Done) {
        op.ShowMessage(result.error, CaptionError, MessageIcon::Error, MessageButtons::Ok);
        return 1;
    }
    // Clipping is only a warning: the summary still follows and the exit status stays 0.
    if (const std::string clipped = ClippingMessage(input, result.clippedSamples); !clipped.empty())
        op.ShowMessage(clipped, CaptionWarning, MessageIcon::Warning, MessageButtons::Ok);
    const SoundFileHeader& h = result.header;
    PrintOut(QStringLiteral("%1: %2 отсчетов, %3 байт данных, %4 мс, %5\n")
                 .arg(QString::fromStdString(output))
                 .arg(h.sampleCount)
                 .arg(h.dataLength)
                 .arg(h.durationMs)
                 .arg(CodingName(h.coding)));
    return 0;
}

const CliRegistration encodeRegistration(
    {"encode", "RECORDING --output VOICE.tlm [--coding adpcm|pcm8|pcm16] [--normalize] [--trim] [--force]",
     "сделать голос из звукозаписи (WAV, FLAC, Ogg, Opus, MP3): моно, 22050 Гц, АДИКМ или ИКМ", 62,
     RunEncode});

}  // namespace
