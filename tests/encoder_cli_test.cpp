// zaliv-cli encode, run as the operator runs it, and its voices played back through zaliv-cli wave.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QProcess>

#include "support/recording_fixture.h"
#include "support/temp_folder.h"

namespace {

// An exit code of -1 stands for a program that crashed or did not end. The two streams are kept
// apart because the tests expect the summary on one and the warnings and errors on the other.
struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

CliRun RunCli(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(ZALIV_CLI), args);
    // With its input closed, a program that tries to read from it meets the end at once instead of
    // waiting for the timeout.
    cli.closeWriteChannel();
    CliRun r;
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        cli.waitForFinished();
        r.err = "did not end";
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit.
    r.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = cli.readAllStandardOutput().toStdString();
    r.err = cli.readAllStandardError().toStdString();
    return r;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A file that cannot be opened gives an empty vector, so a comparison with real contents fails
// instead of throwing.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// The recording is mono at 22050 Hz, the rate the voices have, so samples can be compared one to
// one. Its 3001 samples last 3001 / 22050 s, or 136 ms, and take 6002 bytes in 16 bits or 3001 in
// 8.
TEST(CliEncode, VoicesPlayBackAsRecordedPerCoding) {
    TempFolder dir;
    const std::string input = dir / "call.wav";
    ASSERT_TRUE(WriteRecording(input, WavPcm16, 22050, 1,
                               Signal(3001, [](std::size_t i) { return Sine(i, 1500, 22050, 0.8); })));
    const std::vector<std::int16_t> original = RecordingShorts(input);
    struct Case {
        const char* coding;
        const char* printed;
        int tolerance;  // the largest difference of one sample
    };
    // 16-bit samples must come back exactly. Keeping only the upper 8 of 16 bits can lose at most
    // 255.
    for (const Case& c : {Case{"pcm16", "call.tlm: 3001 отсчетов, 6002 байт данных, 136 мс, ИКМ 16\n", 0},
                          Case{"pcm8", "call.tlm: 3001 отсчетов, 3001 байт данных, 136 мс, ИКМ 8\n", 255}}) {
        const std::string voice = dir / "call.tlm", wave = dir / "call-back.wav";
        // Both codings write to the same name, and without --force the second run would be
        // refused.
        std::filesystem::remove(voice);
        CliRun r = RunCli({"encode", Q(input), "--output", Q(voice), "--coding", c.coding});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(dir / "") + c.printed);
        r = RunCli({"wave", Q(voice), "--output", Q(wave)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::int16_t> played = WaveSamples(FileBytes(wave));
        // Must stop the test on a mismatch, as the loop below indexes both vectors by the length
        // of one.
        ASSERT_EQ(played.size(), original.size());
        int worst = 0;
        for (std::size_t i = 0; i < played.size(); ++i)
            worst = std::max(worst, std::abs(played[i] - original[i]));
        EXPECT_LE(worst, c.tolerance) << c.coding;
    }
}

TEST(CliEncode, AdpcmIsTheDefaultAndAQuarterOfTheSize) {
    TempFolder dir;
    const std::string input = dir / "call.flac";
    // 96000 values in two channels are 48000 frames, one second at 48000 Hz. That becomes 22050
    // samples at half a byte each, 11025 bytes, against 44100 in 16 bits; the file adds 512 bytes
    // before the data.
    ASSERT_TRUE(WriteRecording(input, Flac16, 48000, 2, std::vector<float>(96000, 0.25f)));
    const CliRun r = RunCli({"encode", Q(input), "--output", Q(dir / "call.tlm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "call.tlm") + ": 22050 отсчетов, 11025 байт данных, 1000 мс, АДИКМ\n");
    EXPECT_EQ(std::filesystem::file_size(dir / "call.tlm"), 512u + 11025u);
}

// The steps share one output file and depend on their order: the refusal with --trim must leave no
// voice, the loud recording then creates it, and the later steps try to replace it.
TEST(CliEncode, RefusalsWarningsAndReplacing) {
    TempFolder dir;
    const std::string silence = dir / "silence.wav", loud = dir / "loud.wav", voice = dir / "v.tlm";
    ASSERT_TRUE(WriteRecording(silence, WavPcm16, 8000, 1, std::vector<float>(8000, 0.0f)));
    // Twice full scale, which a float recording can hold, so all 100 samples are limited.
    ASSERT_TRUE(WriteRecording(loud, WavFloat, 22050, 1, std::vector<float>(100, 2.0f)));

    CliRun r = RunCli({"encode", Q(silence), "--output", Q(voice), "--trim"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка: В звукозаписи " + silence + " только тишина (тише −50 дБ)\n");
    EXPECT_FALSE(std::filesystem::exists(voice));

    r = RunCli({"encode", Q(loud), "--output", Q(voice)});
    // Overload is only a warning: the voice is still written and the exit code stays 0.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "Предупреждение: Звукозапись " + loud +
                         " перегружена: 100 отсчетов ограничены по полной шкале\n");

    const std::vector<std::uint8_t> first = FileBytes(voice);
    r = RunCli({"encode", Q(silence), "--output", Q(voice)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка: Файл " + voice + " уже существует (--force заменит его)\n");
    EXPECT_EQ(FileBytes(voice), first);
    // The silence refused under --trim is encoded without it. The new size proves the replacement,
    // as one second takes 11025 bytes of data and the 100 loud samples far fewer.
    r = RunCli({"encode", Q(silence), "--output", Q(voice), "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(voice), 512u + 11025u);

    const std::vector<std::uint8_t> recorded = FileBytes(loud);
    // Even --force does not let a voice overwrite the recording it is made from.
    r = RunCli({"encode", Q(loud), "--output", Q(loud), "--force"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка: Голос нельзя записать на место самой звукозаписи " + loud + "\n");
    EXPECT_EQ(FileBytes(loud), recorded) << "the recording stays as it was";

    // Code 2 marks wrong arguments, while 1 marks work that was refused. The voice already exists
    // here and --force is absent, yet the coding is what gets reported.
    r = RunCli({"encode", Q(silence), "--output", Q(voice), "--coding", "mp3"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("неизвестное кодирование mp3"), std::string::npos) << r.err;
    r = RunCli({"encode", Q(silence)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("нужен параметр --output"), std::string::npos) << r.err;
}
