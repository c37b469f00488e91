// Recordings through the window's "+", dropped onto the table and named on its command line: converted
// into a .tlm beside them and added as that .tlm, with the progress bar and the status caption, and Esc
// to cancel.

#include <filesystem>

#include <QKeyEvent>

#include "support/read_only_folder.h"
#include "support/recording_fixture.h"
#include "support/scoped_environment.h"
#include "support/window_fixture.h"

namespace {

// Makes real recordings in the fixture's folder and sends them through the window, so that a test
// can compare the table rows, the files on disk and the operator's messages for the same action.
class WindowRecordings : public WindowFixture {
  protected:
    // One second is 88200 values, 44100 frames of two channels. Dividing the index by two gives
    // both channels of a frame the same sample, so mixing them leaves the tone as it was.
    QString Record(const QString& name, int seconds = 1) {
        const std::string path = dir.filePath(name).toStdString();
        EXPECT_TRUE(WriteRecording(path, WavPcm16, 44100, 2,
                                   Signal(std::size_t(88200 * seconds),
                                          [](std::size_t i) { return Sine(i / 2, 880, 44100, 0.4); })));
        return QString::fromStdString(path);
    }
    // Keeps the fallback voice folder inside the temporary one and away from the real user's data.
    // The base class, and dir with it, is built first, so its path can be used here.
    ScopedEnvironment dataHome{"XDG_DATA_HOME", dir.filePath("data").toStdString()};
};

}  // namespace

TEST_F(WindowRecordings, APlusAddsTheVoiceOfARecordingAfterAVoice) {
    TFmain& w = Open();
    const QString voice = Sound("a.tlm", {.dataLength = 2, .sampleCount = 4, .coding = 0, .data = {1, 2}});
    AddThroughDialog({voice, Record("Перепел.wav")});
    ASSERT_EQ(w.voices.VoiceRowCount(), 2);
    EXPECT_EQ(w.voices.Cell(2, ColFileName), QStringLiteral("Перепел.tlm"));
    EXPECT_EQ(w.voices.Cell(2, ColPath), dir.filePath("Перепел.tlm"));
    // One second becomes 22050 samples at two to a byte; the size shown leaves out the 512 bytes
    // of header.
    EXPECT_EQ(w.voices.Cell(2, ColSize), QStringLiteral("11025"));
    EXPECT_EQ(w.voices.Cell(2, ColType), QStringLiteral("АДИКМ"));
    EXPECT_EQ(w.voices.Cell(2, ColSeconds), QStringLiteral("1.0"));
    EXPECT_EQ(w.voices.CurrentRow(), 2);
    EXPECT_TRUE(QFile::exists(dir.filePath("Перепел.tlm")));
    // Only the recording gets a caption, as the .tlm needs no conversion, and the empty string at
    // the end clears it.
    EXPECT_EQ(op.statuses, (std::vector<std::string>{"Преобразование звукозаписи Перепел.wav...", ""}));
    EXPECT_EQ(op.progressMax, 1000u);
    EXPECT_FALSE(op.progress.empty());
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(WindowRecordings, EscCancelsTheConversion) {
    TFmain& w = Open();
    const QString recording = Record("long.wav", 20);
    // Esc waits in the queue; the conversion lets it in at its first step.
    QCoreApplication::postEvent(Find<QWidget>("sgrid"),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The ready voice comes second and would need no conversion, so an empty table shows that it
    // was dropped along with the recording.
    AddThroughDialog({recording, Sound("b.tlm")});
    EXPECT_EQ(w.voices.VoiceRowCount(), 0) << "the cancel ends the whole addition";
    EXPECT_TRUE(op.messages.empty());
    // Hidden files are listed as well, so a temporary file left by the cancelled conversion would
    // appear here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"b.tlm", "long.wav"}));
    EXPECT_TRUE(Find<QWidget>("B_add")->isEnabled());
}

TEST_F(WindowRecordings, AReadOnlyFolderPutsTheVoiceInTheUsersFolder) {
    ReadOnlyFolder card(dir.filePath("card").toStdString());
    if (!card.Ready()) GTEST_SKIP() << "a read-only folder needs the right to mount a file system";
    // Written before Seal, after which the folder takes no more files.
    ASSERT_TRUE(WriteRecording(card / "Гусь.mp3", Mp3, 44100, 1, std::vector<float>(44100, 0.3f)));
    ASSERT_TRUE(card.Seal());
    TFmain& w = Open();
    AddThroughDialog({QString::fromStdString(card / "Гусь.mp3")});
    ASSERT_EQ(w.voices.VoiceRowCount(), 1) << (op.messages.empty() ? "" : op.messages[0].text);
    EXPECT_EQ(w.voices.Cell(1, ColFileName), QStringLiteral("Гусь.tlm"));
    // The voice cannot go beside its recording, so it lands under the XDG_DATA_HOME set by the
    // fixture.
    EXPECT_EQ(w.voices.Cell(1, ColPath), dir.filePath("data/zaliv/voices/Гусь.tlm"));
}

TEST_F(WindowRecordings, DroppedOrNamedRecordingsAreAddedAsTheirVoicesInOrder) {
    TFmain& w = Open();
    const QString a = Sound("a.tlm", {.dataLength = 2, .sampleCount = 4, .coding = 0, .data = {1, 2}});
    const QString duck = Record("Утка.wav");
    // The recording is dropped ahead of the ready voice; although it takes a conversion, it must
    // keep the first row.
    EXPECT_TRUE(Drop({duck, a}));
    const QString goose = Record("Гусь.wav");
    w.RunHandler([&] { w.TakeHandedFiles({goose}); });  // as zaliv FILE... hands it over

    // If the count is wrong, the program's first message is printed, since it usually tells why a
    // file was not added.
    ASSERT_EQ(w.voices.VoiceRowCount(), 3) << (op.messages.empty() ? "" : op.messages[0].text);
    EXPECT_EQ(w.voices.Cell(1, ColPath), dir.filePath("Утка.tlm"));
    EXPECT_EQ(w.voices.Cell(2, ColPath), a);
    // Files handed over later go below the rows already there.
    EXPECT_EQ(w.voices.Cell(3, ColPath), dir.filePath("Гусь.tlm"));
    EXPECT_EQ(w.voices.Cell(3, ColType), QStringLiteral("АДИКМ"));
    EXPECT_TRUE(op.messages.empty());
}
