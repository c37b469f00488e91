// Pipes, sockets and devices where the window reads or saves a file: refused at once, in the words the
// window has for a bad file, and nothing that was not chosen is touched.

#include <QPushButton>

#include "support/window_fixture.h"

namespace {

using WindowInputs = WindowFixture;

TEST_F(WindowInputs, AConfigurationFileThatIsAPipeIsIgnored) {
    // The pipe has to be in place before Open for the window to meet it while starting. The title
    // and mode below are those of a start without settings from the file.
    ASSERT_TRUE(MakePipe(dir.filePath("zaliv.inf")));
    TFmain& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Заливка звукоимитатора. Версия 8.0.0.1"));
    EXPECT_EQ(TechMode, 0);
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(WindowInputs, APipeSocketOrDeviceIsABadSoundFileAndABadList) {
    TFmain& w = Open();
    const QString good = Sound("good.tlm");
    const QString pipe = dir.filePath("pipe.tlm"), socket = dir.filePath("socket.tlm");
    const QString device = dir.filePath("device.tlm");
    ASSERT_TRUE(MakePipe(pipe));
    ASSERT_TRUE(MakeSocket(socket));
    // Reading this device never reaches an end, so a reader that takes the whole file first would
    // not return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));

    // All four go in one answer with the good file first. Each bad one gets its own message, in
    // the order of the list, and does not stop the next from being tried.
    AddThroughDialog({good, pipe, socket, device});
    std::vector<std::string> badFormats;
    for (const QString& bad : {pipe, socket, device})
        badFormats.push_back(("Файл " + bad + " - неверный формат").toStdString());
    EXPECT_EQ(op.Texts(), badFormats);
    EXPECT_EQ(w.voices.VoiceRowCount(), 1);

    // The same paths are now given as lists. The row count stays at 1, the voice added above, so a
    // refused list neither adds nor clears rows.
    for (const QString& list : {pipe, device}) {
        op.messages.clear();
        dialogs.answers.push_back({list});
        QTest::mouseClick(Find<QPushButton>("GetListBtn"), Qt::LeftButton);
        EXPECT_EQ(op.Texts(), std::vector<std::string>{("Не удалось открыть список " + list).toStdString()});
        EXPECT_EQ(w.voices.VoiceRowCount(), 1);
    }
}

TEST_F(WindowInputs, SaveImageRefusesAPipeAndAVoiceAndTouchesNeither) {
    Open();
    const QString voice = Sound("voice.tlm", {.dataLength = 3, .data = {1, 2, 3}});
    // Kept for comparison after the refused save, since the voice's own path is one of the
    // targets.
    const QByteArray voiceBytes = ReadFileBytes(voice);
    const QString pipe = dir.filePath("pipe.bix");
    ASSERT_TRUE(MakePipe(pipe));
    AddThroughDialog({voice});
    // The second target is a voice of the table itself: writing the image there would destroy a
    // sound the build has to read.
    const std::pair<QString, QString> cases[] = {
        {pipe, pipe + " — канал, а не файл"},
        {voice, voice + " — это файл голоса " + voice},
    };
    for (const auto& [target, refusal] : cases) {
        op.messages.clear();
        dialogs.answers.push_back({target});
        QTest::mouseClick(Find<QPushButton>("SaveBinBtn"), Qt::LeftButton);
        EXPECT_EQ(op.Texts(),
                  std::vector<std::string>{("Ошибка создания файла образа: " + refusal).toStdString()});
    }
    EXPECT_EQ(ReadFileBytes(voice), voiceBytes);
    // Also fails if the pipe was removed and a regular file put in its place.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}

}  // namespace
