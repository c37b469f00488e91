// A recording taken into the table becomes a .tlm of the same name: beside it, or in the user's
// folder where its own is read-only; an existing file is kept when equal and replaced only on a yes.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "encoder/voice_from_recording.h"
#include "support/read_only_folder.h"
#include "support/recording_fixture.h"
#include "support/scoped_environment.h"
#include "support/scripted_operator.h"
#include "support/temp_folder.h"

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Counts direct entries under any name, subfolders included, so a leftover temporary file shows up
// without the test knowing what it is called.
std::size_t FileCount(const std::filesystem::path& folder) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The order of the fields matters: dir comes first because dataHome is initialised from it. With
// XDG_DATA_HOME inside the temporary folder, no test writes to the real user's voice folder.
class VoiceFromRecordingTest : public ::testing::Test {
  protected:
    // Writes a tenth of a second of constant level: 4410 frames at 44100 Hz, times two channels.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    std::string Record(const std::string& name) {
        const std::string path = dir / name;
        EXPECT_TRUE(WriteRecording(path, WavPcm16, 44100, 2, std::vector<float>(2 * 4410, 0.25f)));
        return path;
    }
    TempFolder dir;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", dir / "data"};
    ScriptedOperator op;
};

}  // namespace

TEST(RecordingFiles, TheUsersVoiceFolder) {
    {
        const ScopedEnvironment data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(UserVoiceFolder(), "/srv/data/zaliv/voices");
    }
    const ScopedEnvironment home("HOME", "/home/operator");
    // An empty or relative XDG_DATA_HOME counts as unset, so the folder is built from HOME
    // instead.
    for (const char* ignored : {"", "relative/data"}) {
        const ScopedEnvironment data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(UserVoiceFolder(), "/home/operator/.local/share/zaliv/voices") << ignored;
    }
}

TEST_F(VoiceFromRecordingTest, BesideTheRecordingWithProgress) {
    const std::string recording = Record("Вальдшнеп.wav");
    const std::optional<std::string> voice = VoiceFromRecording(recording, op);
    ASSERT_TRUE(voice);
    EXPECT_EQ(*voice, dir / "Вальдшнеп.tlm");
    // A tenth of a second gives 2205 samples; at two per byte that is 1102.5, rounded up to 1103,
    // on top of 512 other bytes.
    EXPECT_EQ(std::filesystem::file_size(*voice), 512u + 1103u);  // 2205 samples of ADPCM
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.progressMax, 1000u);
    // Must stop the test here: back() and the dereferenced max_element below are undefined on an
    // empty list.
    ASSERT_FALSE(op.progress.empty());
    EXPECT_EQ(op.progress.back(), 0u) << "the bar is emptied at the end";
    EXPECT_EQ(*std::max_element(op.progress.begin(), op.progress.end()), 1000u);
    // The recording and its voice; a data folder created needlessly would be a third entry.
    EXPECT_EQ(FileCount(dir.Path()), 2u);
}

TEST_F(VoiceFromRecordingTest, AnEqualVoiceIsKeptADifferentOneReplacedOnlyOnYes) {
    const std::string recording = Record("call.wav");
    const std::string voice = dir / "call.tlm";
    ASSERT_EQ(VoiceFromRecording(recording, op), voice);
    const std::string made = Contents(voice);

    EXPECT_EQ(VoiceFromRecording(recording, op), voice);
    EXPECT_TRUE(op.messages.empty()) << "the same voice again: nothing to ask";

    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the next call compares it.
    std::ofstream(voice, std::ios::binary) << "an older voice";
    // Taken in order: No by the next call, Yes by the one after it.
    op.answers = {Answer::No, Answer::Yes};
    EXPECT_EQ(VoiceFromRecording(recording, op), std::nullopt);
    EXPECT_EQ(Contents(voice), "an older voice");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, "Файл " + voice +
                                       " уже существует и отличается от голоса из звукозаписи " + recording +
                                       ". Заменить его?");
    EXPECT_EQ(op.messages[0].caption, "Предупреждение");
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::YesNo);

    EXPECT_EQ(VoiceFromRecording(recording, op), voice);
    EXPECT_EQ(Contents(voice), made);
    EXPECT_EQ(FileCount(dir.Path()), 2u) << "no temporary file left";
}

TEST_F(VoiceFromRecordingTest, AReadOnlyFolderSendsTheVoiceToTheUsersFolder) {
    // A subfolder, so that dir/data stays writable once this one is sealed.
    ReadOnlyFolder field(dir.Path() / "card");
    if (!field.Ready()) GTEST_SKIP() << "a read-only folder needs the right to mount a file system";
    const std::string recording = field / "Утка.flac";
    ASSERT_TRUE(WriteRecording(recording, Flac16, 48000, 1, std::vector<float>(4800, 0.5f)));
    // Only after the recording is written, which needs the folder writable.
    ASSERT_TRUE(field.Seal());

    const std::optional<std::string> voice = VoiceFromRecording(recording, op);
    ASSERT_TRUE(voice) << (op.messages.empty() ? "" : op.messages[0].text);
    EXPECT_EQ(*voice, dir / "data/zaliv/voices/Утка.tlm");
    EXPECT_EQ(std::filesystem::file_size(*voice), 512u + 1103u);
    EXPECT_FALSE(std::filesystem::exists(field / "Утка.tlm"));
}

TEST_F(VoiceFromRecordingTest, RefusedAndCancelledLeaveNothing) {
    const std::string text = dir.Write("notes.mp3", "no sound here");
    EXPECT_EQ(VoiceFromRecording(text, op), std::nullopt);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
              "Не удаётся прочитать звукозапись " + text +
                  ": формат файла не распознан (подходят WAV, FLAC, Ogg Vorbis, Opus и MP3)");
    EXPECT_EQ(op.messages[0].caption, "Ошибка");

    const std::string recording = Record("long.wav");
    int asked = 0;
    // The callback returns true the first time (1 < 2) and false the second, which cancels the
    // work; the count of 2 below shows it is not asked again.
    EXPECT_EQ(VoiceFromRecording(recording, op, [&] { return ++asked < 2; }), std::nullopt);
    EXPECT_EQ(asked, 2);
    // The one message is still the refusal of notes.mp3.
    EXPECT_EQ(op.messages.size(), 1u) << "a cancel says nothing";
    EXPECT_EQ(FileCount(dir.Path()), 2u) << "only the two inputs";
}
