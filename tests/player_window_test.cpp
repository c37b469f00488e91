// The play button and the table's clicks on the main window, through a recording sound output.

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/voice_grid.h"
#include "app/zaliv_new.h"
#include "player/preview_player.h"
#include "support/recording_sound_output.h"
#include "support/scripted_operator.h"
#include "support/sound_fixture.h"

namespace {

// Answers the open dialog with the prepared files, and notes whether a preview played at that moment.
class ScriptedDialogs : public Dialogs {
  public:
    QStringList files;
    std::function<void()> onOpen;
    QStringList OpenFiles(const FileDialogOptions&) override {
        if (onOpen) onOpen();
        return files;
    }
    QString OpenFile(const FileDialogOptions&) override { return {}; }
    QString SaveFile(const FileDialogOptions&) override { return {}; }
};

class PlayerWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int k = 0; k < 3; ++k)
            dialogs.files << WriteSoundFile(
                dir.filePath(QStringLiteral("v%1.tlm").arg(k)),
                {.dataLength = 2, .sampleCount = 1, .coding = 2, .data = {std::uint8_t(10 + k), 0}});
        window.UseSoundOutput(output);
        window.show();
        QTest::mouseClick(window.B_add, Qt::LeftButton);  // the three voices; the last is current
        dialogs.files.clear();
    }

    void ClickPlay() { QTest::mouseClick(window.B_play, Qt::LeftButton); }
    void ClickRow(int row) {
        const QRect cell = window.sgrid->visualRect(window.sgrid->model()->index(row - 1, ColFileName));
        QTest::mouseClick(window.sgrid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The picture B_play shows now: 4 or 5 of the tool bar's list, -1 for anything else.
    int Picture() const {
        const QImage shown = window.B_play->icon().pixmap(16, 16).toImage();
        for (int p : {4, 5})
            if (shown == window.ImageList1[p].toImage().convertToFormat(shown.format())) return p;
        return -1;
    }

    QTemporaryDir dir;
    ScriptedOperator op;
    ScriptedDialogs dialogs;
    RecordingSoundOutput output;
    TFmain window{&op, &dialogs};
};

TEST_F(PlayerWindow, PlayButtonStartsAndStopsTheCurrentVoice) {
    ASSERT_EQ(window.voices.CurrentRow(), 3);
    EXPECT_EQ(window.B_play->toolTip(), QStringLiteral("Прослушивание вкл/выкл"));
    EXPECT_EQ(Picture(), 4);
    ClickPlay();
    EXPECT_TRUE(window.PreviewPlaying());
    EXPECT_EQ(Picture(), 5);
    ClickPlay();
    EXPECT_FALSE(window.PreviewPlaying());
    EXPECT_EQ(Picture(), 4);
    EXPECT_EQ(output.Calls(), (std::vector<std::string>{"play:12", "stop"}));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(PlayerWindow, ClicksInTheTableFollowAPlayingVoice) {
    ClickRow(1);  // stopped: nothing starts
    EXPECT_TRUE(output.calls.empty());
    ClickPlay();
    ClickRow(2);                     // another row
    ClickRow(2);                     // the playing row: from its start
    window.voices.SetCurrentRow(1);  // the program moves the selection
    EXPECT_EQ(output.Calls(),
              (std::vector<std::string>{"play:10", "stop", "play:11", "stop", "play:11", "stop", "play:10"}));
    EXPECT_EQ(Picture(), 5);
    window.voices.SetCurrentRow(0);  // the header row stops it
    EXPECT_FALSE(window.PreviewPlaying());
    EXPECT_EQ(Picture(), 4);
    EXPECT_EQ(output.Calls().back(), "stop");
}

TEST_F(PlayerWindow, AddStopsAPlayingVoiceBeforeItsDialog) {
    ClickPlay();
    std::vector<bool> playingAtDialog;
    dialogs.onOpen = [&] { playingAtDialog.push_back(window.PreviewPlaying()); };
    QTest::mouseClick(window.B_add, Qt::LeftButton);
    EXPECT_EQ(playingAtDialog, (std::vector<bool>{false}));
    EXPECT_EQ(output.Calls(), (std::vector<std::string>{"play:12", "stop"}));
    EXPECT_EQ(Picture(), 4);
}

TEST_F(PlayerWindow, AVoiceThatCannotBeOpenedShowsTheErrorAndStaysStopped) {
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("v2.tlm"))));
    ClickPlay();
    EXPECT_FALSE(window.PreviewPlaying());
    EXPECT_EQ(Picture(), 4);
    EXPECT_TRUE(output.calls.empty());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].caption, "Заливка звукоимитатора");
    EXPECT_NE(op.messages[0].text.find("v2.tlm"), std::string::npos) << op.messages[0].text;
}

TEST_F(PlayerWindow, WithoutSoundOutputTheWindowGoesOnAndSaysSoOnce) {
    output.available = false;
    ClickPlay();
    ClickRow(1);
    ClickPlay();
    ClickPlay();
    EXPECT_TRUE(window.PreviewPlaying());
    EXPECT_EQ(Picture(), 5);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, NoSoundOutputText);
}

}  // namespace

int main(int argc, char** argv) {
    // Also when CTest lists the cases, which it does without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
