// The play button and the table's clicks on the main window, through a recording sound output.

#include <QToolButton>

#include "app/voice_grid.h"
#include "player/preview_player.h"
#include "support/recording_sound_output.h"
#include "support/window_fixture.h"

namespace {

class PlayerWindow : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        QStringList files;
        for (int k = 0; k < 3; ++k)
            files << Sound(
                QStringLiteral("v%1.tlm").arg(k),
                {.dataLength = 2, .sampleCount = 1, .coding = 2, .data = {std::uint8_t(10 + k), 0}});
        Open();
        window->UseSoundOutput(output);
        AddThroughDialog(files);  // the three voices; the last is current
    }

    void ClickPlay() { QTest::mouseClick(window->B_play, Qt::LeftButton); }
    void ClickRow(int row) {
        const QRect cell = window->sgrid->visualRect(window->sgrid->model()->index(row - 1, ColFileName));
        QTest::mouseClick(window->sgrid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The picture B_play shows now: 4 or 5 of the tool bar's list, -1 for anything else.
    int Picture() const {
        const QImage shown = window->B_play->icon().pixmap(16, 16).toImage();
        for (int p : {4, 5})
            if (shown == window->ImageList1[p].toImage().convertToFormat(shown.format())) return p;
        return -1;
    }

    RecordingSoundOutput output;  // outlives the window, which TearDown closes
};

TEST_F(PlayerWindow, PlayButtonStartsAndStopsTheCurrentVoice) {
    ASSERT_EQ(window->voices.CurrentRow(), 3);
    EXPECT_EQ(window->B_play->toolTip(), QStringLiteral("Прослушивание вкл/выкл"));
    EXPECT_EQ(Picture(), 4);
    ClickPlay();
    EXPECT_TRUE(window->PreviewPlaying());
    EXPECT_EQ(Picture(), 5);
    ClickPlay();
    EXPECT_FALSE(window->PreviewPlaying());
    EXPECT_EQ(Picture(), 4);
    EXPECT_EQ(output.Calls(), (std::vector<std::string>{"play:12", "stop"}));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(PlayerWindow, ClicksInTheTableFollowAPlayingVoice) {
    ClickRow(1);  // stopped: nothing starts
    EXPECT_TRUE(output.calls.empty());
    ClickPlay();
    ClickRow(2);                      // another row
    ClickRow(2);                      // the playing row: from its start
    window->voices.SetCurrentRow(1);  // the program moves the selection
    EXPECT_EQ(output.Calls(),
              (std::vector<std::string>{"play:10", "stop", "play:11", "stop", "play:11", "stop", "play:10"}));
    EXPECT_EQ(Picture(), 5);
    window->voices.SetCurrentRow(0);  // the header row stops it
    EXPECT_FALSE(window->PreviewPlaying());
    EXPECT_EQ(Picture(), 4);
    EXPECT_EQ(output.Calls().back(), "stop");
}

TEST_F(PlayerWindow, AddStopsAPlayingVoiceBeforeItsDialog) {
    ClickPlay();
    std::vector<bool> playingAtDialog;
    dialogs.whileOpen = [&](DialogKind) { playingAtDialog.push_back(window->PreviewPlaying()); };
    QTest::mouseClick(window->B_add, Qt::LeftButton);  // no answer: cancelled
    EXPECT_EQ(playingAtDialog, (std::vector<bool>{false}));
    EXPECT_EQ(output.Calls(), (std::vector<std::string>{"play:12", "stop"}));
    EXPECT_EQ(Picture(), 4);
}

TEST_F(PlayerWindow, AVoiceThatCannotBeOpenedShowsTheErrorAndStaysStopped) {
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("v2.tlm"))));
    ClickPlay();
    EXPECT_FALSE(window->PreviewPlaying());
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
    EXPECT_TRUE(window->PreviewPlaying());
    EXPECT_EQ(Picture(), 5);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, NoSoundOutputText);
}

}  // namespace
