// Files handed to the program from outside its dialogs: their kinds, and the order-preserving intake
// of sound files, lists and recordings.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "support/scripted_operator.h"
#include "support/sound_fixture.h"
#include "voices/handed_files.h"
#include "voices/voice_table.h"

namespace {

// The last suffix alone decides, in either case: "x.tlm.txt" is a List and "duck.wav.tlm" a Voice.
// What has no suffix counts as a Voice, even "/a/txt", whose name only looks like one.
TEST(HandedFiles, KindFollowsTheExtensionInAnyCase) {
    const struct {
        const char* path;
        HandedFileKind kind;
    } cases[] = {
        {"/a/Утка.tlm", HandedFileKind::Voice},     {"/a/УТКА.TLM", HandedFileKind::Voice},
        {"/a/bank.txt", HandedFileKind::List},      {"/a/bank.PLS", HandedFileKind::List},
        {"/a/x.tlm.txt", HandedFileKind::List},     {"/a/card.bix", HandedFileKind::Image},
        {"/a/card.BIE", HandedFileKind::Image},     {"/a/card.bin", HandedFileKind::Image},
        {"/a/duck.wav", HandedFileKind::Recording}, {"/a/duck.FLAC", HandedFileKind::Recording},
        {"/a/duck.ogg", HandedFileKind::Recording}, {"/a/duck.opus", HandedFileKind::Recording},
        {"/a/duck.mp3", HandedFileKind::Recording}, {"/a/no extension", HandedFileKind::Voice},
        {"/a/txt", HandedFileKind::Voice},          {"/a/duck.wav.tlm", HandedFileKind::Voice},
    };
    // The paths are UTF-8 literals with Cyrillic names, so they go through fromUtf8; fromLatin1
    // would garble them.
    for (const auto& c : cases) EXPECT_EQ(HandedFileKindOf(QString::fromUtf8(c.path)), c.kind) << c.path;
}

// Runs the intake inside a temporary folder that is also the current one, so that relative names
// can be handed over as on a command line. The hooks set by Take record which rows came directly
// and which through a list.
class HandedFilesIntake : public ::testing::Test {
  protected:
    // The current folder belongs to the whole process, so the old one is remembered before the
    // change and put back in TearDown.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("lists")));
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(previous); }

    QString Sound(const QString& name) { return WriteSoundFile(dir.filePath(name), {.dataLength = 100}); }
    QString List(const QString& name, const QByteArray& text) { return WriteFile(dir.filePath(name), text); }
    // Voice rows count from 1, so the loop includes VoiceRowCount() itself; an empty table gives
    // an empty list.
    QStringList FileNames() const {
        QStringList names;
        for (int r = 1; r <= table.VoiceRowCount(); ++r) names << table.Cell(r, ColFileName);
        return names;
    }
    // Both added hooks read the last row of the table, so they record the right name only if the
    // intake calls them straight after appending a row and before the next one. voiceOfRecording
    // stays unset, which makes the intake refuse recordings as badly formed files. The result is
    // false when the operator stopped the intake.
    bool Take(const QStringList& paths) {
        HandedFileHooks hooks;
        hooks.refresh = [this] { RefreshVoiceTable(table); };
        hooks.voiceAdded = [this] { voicesAdded << table.Cell(table.VoiceRowCount(), ColFileName); };
        hooks.listRowAdded = [this] { listRows << table.Cell(table.VoiceRowCount(), ColFileName); };
        return AddHandedFiles(table, paths, op, hooks);
    }

    QTemporaryDir dir;
    QString previous;
    VoiceTable table;
    ScriptedOperator op;
    QStringList voicesAdded, listRows;
};

// Mixes a direct file, a list, an image and another direct file. The rows must follow that order
// with the list's entries expanded in place, and the image must add neither a row nor a message.
TEST_F(HandedFilesIntake, SoundFilesAndListsGoInTheirOrderAndImagesAreLeftOut) {
    Sound(QStringLiteral("A.tlm"));
    QDir().mkpath(dir.filePath(QStringLiteral("lists/voices")));
    WriteSoundFile(dir.filePath(QStringLiteral("lists/voices/B.tlm")), {.dataLength = 100});
    const QString c = Sound(QStringLiteral("C.tlm"));
    // One entry relative to the list's own folder, one absolute.
    const QString list = List(QStringLiteral("lists/bank.txt"), "voices/B.tlm\r\n" + c.toUtf8() + "\r\n");
    const QString image = WriteFile(dir.filePath(QStringLiteral("card.bix")), "TOLM image");
    const QString d = Sound(QStringLiteral("D.tlm"));

    // A relative name, as typed after `zaliv` in this folder.
    EXPECT_TRUE(Take({QStringLiteral("A.tlm"), list, image, d}));

    EXPECT_EQ(FileNames(), QStringList({"A.tlm", "B.tlm", "C.tlm", "D.tlm"}));
    // The relative "A.tlm" has to be stored as a full path, or the row would stop pointing at its
    // file once the current folder changes.
    EXPECT_EQ(table.Cell(1, ColPath), dir.filePath(QStringLiteral("A.tlm")));
    EXPECT_EQ(table.Cell(2, ColPath), dir.filePath(QStringLiteral("lists/voices/B.tlm")));
    // A file reports through just one of the two hooks: A and D were handed over directly, B and C
    // came out of the list.
    EXPECT_EQ(voicesAdded, QStringList({"A.tlm", "D.tlm"}));
    EXPECT_EQ(listRows, QStringList({"B.tlm", "C.tlm"}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(op.messages.empty()) << op.messages.front().text;
}

TEST_F(HandedFilesIntake, RefusalsSayWhyAndCancelStopsTheRest) {
    const QString wav =
        WriteFile(dir.filePath(QStringLiteral("duck.wav")), QByteArray("RIFF") + QByteArray(600, 0));
    const QString missing = dir.filePath(QStringLiteral("gone.tlm"));
    const QString badList = dir.filePath(QStringLiteral("gone.txt"));
    const QString a = Sound(QStringLiteral("A.tlm"));
    // The missing entry comes first, so the answer to it decides whether A.tlm, the entry after
    // it, is still read.
    const QString listOfMissing = List(QStringLiteral("l.txt"), "nowhere.tlm\n" + a.toUtf8() + "\n");
    const QString b = Sound(QStringLiteral("B.tlm"));
    const QString wavText = QStringLiteral("Файл ") + wav + QStringLiteral(" - неверный формат");
    const QString missingText = QStringLiteral("Файл ") + missing + QStringLiteral(" не найден");
    const QString inListText =
        QStringLiteral("Файл ") + dir.filePath(QStringLiteral("nowhere.tlm")) + QStringLiteral(" не найден");
    // Each case scripts the operator's answers and states what must remain: the result of Take,
    // the rows and the messages. Rows added before a Cancel stay, so {a, missing, b} with Cancel
    // keeps A.tlm and never reaches B.tlm. The list that cannot be opened needs no scripted answer
    // and does not stop the intake.
    const struct {
        const char* what;
        QStringList paths;
        std::deque<Answer> answers;
        bool goesOn;
        QStringList rows;
        std::vector<std::string> texts;
    } cases[] = {
        {"a recording is refused as not a prepared sound file, OK goes on",
         {wav, a},
         {Answer::Ok},
         true,
         {"A.tlm"},
         {wavText.toStdString()}},
        {"Cancel on a recording stops", {wav, a}, {Answer::Cancel}, false, {}, {wavText.toStdString()}},
        {"a missing file, then Cancel",
         {a, missing, b},
         {Answer::Cancel},
         false,
         {"A.tlm"},
         {missingText.toStdString()}},
        {"a list that cannot be opened is told and skipped",
         {badList, b},
         {},
         true,
         {"B.tlm"},
         {("Не удалось открыть список " + badList).toStdString()}},
        {"Cancel inside a list stops the rest of the list and what follows it",
         {listOfMissing, b},
         {Answer::Cancel},
         false,
         {},
         {inListText.toStdString()}},
        {"OK inside a list goes on with the list and after it",
         {listOfMissing, b},
         {Answer::Ok},
         true,
         {"A.tlm", "B.tlm"},
         {inListText.toStdString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table and the operator belong to the fixture and would otherwise carry rows and
        // messages from one case into the next.
        table.Clear();
        op = {};
        op.answers = c.answers;
        EXPECT_EQ(Take(c.paths), c.goesOn);
        EXPECT_EQ(FileNames(), c.rows);
        EXPECT_EQ(op.Texts(), c.texts);
    }
    // The refusal of a recording is the warning with OK and Cancel that "+" shows for a bad file.
    table.Clear();
    op = {};
    Take({wav});
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::OkCancel);
}

// Sets only voiceOfRecording, leaving the other hooks empty. A returned path is added in the
// recording's place; nullopt skips the recording, or ends the intake if stop was set as well.
TEST_F(HandedFilesIntake, RecordingsAreAddedAsTheVoicesMadeOfThemAndACancelStops) {
    const QString a = Sound(QStringLiteral("A.tlm"));
    const QString made = Sound(QStringLiteral("duck.tlm"));
    const QString duck = dir.filePath(QStringLiteral("duck.wav"));
    const QString goose = dir.filePath(QStringLiteral("goose.wav"));
    QStringList asked;
    HandedFileHooks hooks;
    hooks.voiceOfRecording = [&](const QString& recording, bool& stop) -> std::optional<QString> {
        asked << recording;
        if (recording == duck) return made;
        // For bad.mp3 this sets stop to false, so the recording is skipped and A.tlm after it is
        // still taken.
        stop = recording == goose;  // the operator pressed Esc while it was made
        return std::nullopt;
    };
    const QString failed = dir.filePath(QStringLiteral("bad.mp3"));

    EXPECT_TRUE(AddHandedFiles(table, {duck, failed, a}, op, hooks));
    EXPECT_EQ(FileNames(), QStringList({"duck.tlm", "A.tlm"}))
        << "a recording that made no voice is left out";
    // A.tlm is missing here because a prepared sound file does not pass through the conversion
    // hook.
    EXPECT_EQ(asked, QStringList({duck, failed}));

    table.Clear();
    // The stop comes at the first path, so A.tlm is not added and the result is false. The intake
    // shows no message of its own for it.
    EXPECT_FALSE(AddHandedFiles(table, {goose, a}, op, hooks));
    EXPECT_TRUE(FileNames().isEmpty());
    EXPECT_TRUE(op.messages.empty());
}

}  // namespace
