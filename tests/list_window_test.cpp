/*
 * Drives the voice list of the main window through its own buttons and keys, then compares the
 * table, the grid that shows it, the used-volume label and the messages. The fixture opens the
 * window over scripted dialogs and a recording sound output. Tests write small sound files and
 * queue the dialog answers before clicking, since a dialog with no queued answer counts as
 * cancelled. Clicks and key presses run their handlers before they return, so results are checked
 * straight away. Table rows count from 1, and a current row of 0 means there is none.
 */
#include <cstring>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/voice_grid.h"
#include "player/preview_player.h"
#include "support/recording_sound_output.h"
#include "support/window_fixture.h"

namespace {

class ListWindow : public WindowFixture {
  protected:
    // The base set-up runs first, and the window must be open before its sound output can be
    // replaced. From then on a preview shows up in output.calls.
    void SetUp() override {
        WindowFixture::SetUp();
        Open(false);
        window->UseSoundOutput(output);
    }

    // A 16-bit sound whose one sample tells it apart in the preview wave.
    QString Sound(const QString& name, std::uint32_t size, std::uint8_t sample = 0) {
        // Names may carry folders, as "calls/sub/b.tlm" does, so the parent folder is made before
        // the file is written.
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        // The sample is stored low byte first: 10 becomes {10, 0} and is later reported as
        // "play:10". The size counts towards the used volume in steps of 512, so 100 takes 512,
        // 600 takes 1024 and 1100 takes 1536.
        return WriteSoundFile(
            dir.filePath(name),
            {.dataLength = size, .sampleCount = 1, .durationMs = 500, .coding = 2, .data = {sample, 0}});
    }
    // A, B, C added through the sound-file dialog, B made current.
    void AddABC() {
        // One answer with three files serves one dialog; three separate answers would leave two
        // waiting for later dialogs. Row 2 is then chosen so that the current voice has a
        // neighbour on both sides.
        dialogs.answers.push_back(
            {Sound("A.tlm", 100, 10), Sound("B.tlm", 600, 11), Sound("C.tlm", 1100, 12)});
        window->B_add->click();
        window->voices.SetCurrentRow(2);
    }
    // Reads the table and not the grid, taking first letters in row order. Files in one test
    // therefore need different first letters for a move or deletion to show.
    std::string Names() const {
        std::string names;
        for (int r = 1; r <= window->voices.VoiceRowCount(); ++r)
            names += window->voices.Cell(r, ColFileName).left(1).toStdString();
        return names;
    }
    // Model rows count from 0 and an invalid index has row -1, so a grid without a current cell
    // gives 0, the same as CurrentRow() of an empty table.
    int GridCurrentRow() const { return window->sgrid->currentIndex().row() + 1; }

    RecordingSoundOutput output;  // outlives the window, which TearDown closes
};

TEST_F(ListWindow, AddsTheListsVoicesFromItsFolderShowingEachRowAsItLoads) {
    Sound("calls/Гусь.tlm", 100);
    Sound("calls/sub/b.tlm", 200);
    // The escaped bytes must come out as the Cyrillic name created above, one byte to a letter, so
    // the list is not read as UTF-8. The empty line must add no row, and the tab before the second
    // name must not become part of its path.
    const QString list =
        WriteFile(dir.filePath("calls/list.pls"), "\xc3\xf3\xf1\xfc.tlm\r\n\r\n\tsub/b.tlm\r\n");
    dialogs.answers.push_back({list});

    // What the grid shows each time it is painted while the list loads.
    struct PaintCounter : QObject {
        const QAbstractItemModel* model;
        std::vector<int> rows;
        // Returning false lets the paint go on to the viewport; the filter just notes the row
        // count at that moment.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) rows.push_back(model->rowCount());
            return false;
        }
    } painted;
    painted.model = window->sgrid->model();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // An item view paints on its viewport, so the filter belongs there. It goes in after the
    // window is exposed and comes off right after the click, which keeps paints of the still empty
    // grid out of the record.
    window->sgrid->viewport()->installEventFilter(&painted);

    window->GetListBtn->click();
    window->sgrid->viewport()->removeEventFilter(&painted);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(dialogs.shown[0].options.filter, window->OpenListDialog.filter);
    EXPECT_EQ(Names(), "Гb");
    // Relative entries are pinned to the list's folder, so a later open dialog that moves the current
    // folder (next to another "Гусь.tlm", say) cannot change which file is built onto the card.
    EXPECT_EQ(window->voices.Cell(1, ColPath), dir.filePath("calls/Гусь.tlm"));
    EXPECT_EQ(window->voices.Cell(2, ColPath), dir.filePath("calls/sub/b.tlm"));
    EXPECT_EQ(QDir::currentPath(), QFileInfo(list).absolutePath()) << "the list's folder became current";
    EXPECT_EQ(window->voices.CurrentRow(), 1);
    EXPECT_EQ(GridCurrentRow(), 1);
    // Sizes 100 and 200 each fill one step of 512, which makes 1024.
    EXPECT_EQ(window->L_list2->text(), QStringLiteral("1024"));
    EXPECT_EQ(window->sgrid->model()->rowCount(), 2);
    // Painted with one row, then two, before the handler returned.
    ASSERT_GE(painted.rows.size(), 2u);
    EXPECT_EQ(painted.rows[0], 1);
    EXPECT_EQ(painted.rows[1], 2);
    EXPECT_TRUE(op.messages.empty());
}

// In an empty table the first loaded voice becomes current; here row 2 was chosen beforehand, and
// the added D must not take its place.
TEST_F(ListWindow, AListAddedToATableKeepsTheCurrentRow) {
    AddABC();
    Sound("D.tlm", 1);
    dialogs.answers.push_back({WriteFile(dir.filePath("list.txt"), "D.tlm\r\n")});
    window->GetListBtn->click();
    EXPECT_EQ(Names(), "ABCD");
    EXPECT_EQ(window->voices.CurrentRow(), 2);
}

TEST_F(ListWindow, AnUnreadableSoundFileEndsTheListWithTheRowsBeforeItCounted) {
    Sound("a.tlm", 1000);
    ASSERT_TRUE(MakeUnopenableFile(dir.filePath("b.tlm")));  // exists, but cannot be opened
    // This file could be loaded, so its absence from the table shows that loading stops at the
    // failure and does not skip past it.
    Sound("c.tlm", 1);
    dialogs.answers.push_back({WriteFile(dir.filePath("list.txt"), "a.tlm\r\nb.tlm\r\nc.tlm\r\n")});

    window->GetListBtn->click();
    EXPECT_EQ(Names(), "a");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].caption, "Заливка звукоимитатора");
    // The 1000 bytes of a.tlm round up to 1024. The volume and the row number must be brought up
    // to date even though the list ended early.
    EXPECT_EQ(window->voices.UsedVolume(), 1024u);
    EXPECT_EQ(window->L_list2->text(), QStringLiteral("1024"));
    EXPECT_EQ(window->voices.Cell(1, ColNumber), QStringLiteral("01"));
}

TEST_F(ListWindow, CancelledOrUnreadableListAddsNothing) {
    window->GetListBtn->click();  // no answer: cancelled
    EXPECT_TRUE(op.messages.empty());

    const QString missing = dir.filePath("нет.txt");
    dialogs.answers.push_back({missing});
    window->GetListBtn->click();
    EXPECT_TRUE(window->voices.IsEmpty());
    EXPECT_EQ(op.Texts(), std::vector<std::string>({"Не удалось открыть список " + missing.toStdString()}));
}

TEST_F(ListWindow, SavesTheListAndLeavesTheCurrentFolder) {
    AddABC();
    // Taken after AddABC, because opening sound files changes the current folder.
    const QString noted = QDir::currentPath();
    QDir().mkpath(dir.filePath("elsewhere"));
    const QString list = dir.filePath("elsewhere/saved.txt");
    dialogs.answers.push_back({list});
    // Plays the part of a dialog that moves the current folder while it is open. It is set after
    // AddABC so that the add dialog is not affected, and the handler must put the noted folder
    // back.
    dialogs.whileOpen = [&](DialogKind) { QDir::setCurrent(dir.filePath("elsewhere")); };
    window->SaveListBtn->click();

    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, DialogKind::SaveFile);
    const FileDialogOptions& options = dialogs.shown[1].options;
    EXPECT_EQ(options.title, QStringLiteral("Сохранение списка"));
    EXPECT_EQ(options.defaultExtension, QStringLiteral("txt"));
    EXPECT_FALSE(options.confirmOverwrite);
    EXPECT_EQ(QDir::currentPath(), noted);
    QFile saved(list);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Bare file names, each ended by CR LF, although the list is saved in a different folder from
    // the sounds.
    EXPECT_EQ(saved.readAll(), QByteArray("A.tlm\r\nB.tlm\r\nC.tlm\r\n"));
    EXPECT_EQ(Names(), "ABC");
    EXPECT_EQ(window->voices.CurrentRow(), 2);
}

TEST_F(ListWindow, UnwritableListIsReported) {
    AddABC();
    // The parent folder does not exist, so the file cannot be created.
    const QString list = dir.filePath("no folder/saved.txt");
    dialogs.answers.push_back({list});
    window->SaveListBtn->click();
    EXPECT_EQ(op.Texts(), std::vector<std::string>({"Не удалось создать список " + list.toStdString()}));
    EXPECT_FALSE(QFileInfo::exists(list));
}

TEST_F(ListWindow, OpeningSoundFilesMakesTheirFolderCurrent) {
    dialogs.answers.push_back({Sound("far/a.tlm", 1)});
    window->B_add->click();
    EXPECT_EQ(QDir::currentPath(), dir.filePath("far"));
}

TEST_F(ListWindow, DeleteAndClearThroughTheButtons) {
    // The used volume is what remains of 512 + 1024 + 1536: without B it is 2048, without C 1536,
    // without A 2560. The current row number stays where it was unless the last row went, when it
    // falls back to the new last one.
    const struct {
        int current;
        bool all;
        std::string after;
        int currentAfter;
        const char* used;
    } cases[] = {
        {2, false, "AC", 2, "2048"},
        {3, false, "AB", 2, "1536"},
        {1, false, "BC", 1, "2560"},
        {2, true, "", 0, "0"},
    };
    for (const auto& c : cases) {
        // Empties the table left by the previous case, so that AddABC starts from nothing.
        window->B_delall->click();
        AddABC();
        window->voices.SetCurrentRow(c.current);
        (c.all ? window->B_delall : window->B_del)->click();
        EXPECT_EQ(Names(), c.after) << c.current;
        EXPECT_EQ(window->voices.CurrentRow(), c.currentAfter) << c.current;
        EXPECT_EQ(GridCurrentRow(), c.currentAfter) << c.current;
        EXPECT_EQ(window->sgrid->model()->rowCount(), int(c.after.size()));
        EXPECT_EQ(window->L_list2->text(), QString::fromLatin1(c.used)) << c.current;
        if (!c.after.empty()) {
            // The remaining voices are renumbered: with two left, the last row reads "02"
            // whichever one was deleted. The "0" prefix in the expected text suits counts below
            // 10.
            EXPECT_EQ(window->voices.Cell(int(c.after.size()), ColNumber),
                      "0" + QString::number(c.after.size()));
        }
    }
}

TEST_F(ListWindow, DeletingTheOnlyVoiceLeavesTheHeaderRow) {
    dialogs.answers.push_back({Sound("A.tlm", 100)});
    window->B_add->click();
    window->B_del->click();
    EXPECT_TRUE(window->voices.IsEmpty());
    EXPECT_EQ(window->voices.CurrentRow(), 0);
    EXPECT_EQ(window->L_list2->text(), QStringLiteral("0"));
}

TEST_F(ListWindow, CtrlArrowsMoveTheCurrentVoice) {
    // Shift or Alt held together with Ctrl still moves the voice. Without Ctrl the arrows change
    // the current row and leave the order alone, and at either end a move changes nothing.
    const struct {
        const char* what;
        int current;
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        std::string after;
        int currentAfter;
    } cases[] = {
        {"Ctrl+Up", 2, Qt::Key_Up, Qt::ControlModifier, "BAC", 1},
        {"Ctrl+Down", 2, Qt::Key_Down, Qt::ControlModifier, "ACB", 3},
        {"Ctrl+Shift+Up", 2, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, "BAC", 1},
        {"Ctrl+Alt+Down", 2, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, "ACB", 3},
        {"Ctrl+Up on the first", 1, Qt::Key_Up, Qt::ControlModifier, "ABC", 1},
        {"Ctrl+Down on the last", 3, Qt::Key_Down, Qt::ControlModifier, "ABC", 3},
        {"Up alone only moves the selection", 2, Qt::Key_Up, Qt::NoModifier, "ABC", 1},
        {"Shift+Down is no move", 2, Qt::Key_Down, Qt::ShiftModifier, "ABC", 3},
    };
    for (const auto& c : cases) {
        window->B_delall->click();
        AddABC();
        window->voices.SetCurrentRow(c.current);
        QTest::keyClick(window->sgrid, c.key, c.shift);
        EXPECT_EQ(Names(), c.after) << c.what;
        EXPECT_EQ(window->voices.CurrentRow(), c.currentAfter) << c.what;
        EXPECT_EQ(GridCurrentRow(), c.currentAfter) << c.what;
        // The model counts from 0, so row currentAfter is index currentAfter - 1. For "BAC" with
        // row 1 current, index 0 must show B.
        const QModelIndex shown = window->sgrid->model()->index(c.currentAfter - 1, ColFileName);
        EXPECT_EQ(shown.data().toString().left(1).toStdString(),
                  c.after.substr(std::size_t(c.currentAfter - 1), 1))
            << c.what << ": the grid shows the exchanged rows";
        // Numbers belong to positions, not voices: after B moves up from "02", the first row still
        // reads "01".
        EXPECT_EQ(window->voices.Cell(1, ColNumber), QStringLiteral("01")) << c.what;
    }
}

TEST_F(ListWindow, CtrlArrowsThereAndBackWithOneVoice) {
    AddABC();
    QTest::keyClick(window->sgrid, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(window->sgrid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Names(), "ABC");
    EXPECT_EQ(window->voices.CurrentRow(), 2);

    window->B_delall->click();
    dialogs.answers.push_back({Sound("A.tlm", 100)});
    window->B_add->click();
    // A single voice is both first and last, so neither direction has a row to exchange with.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        QTest::keyClick(window->sgrid, key, Qt::ControlModifier);
        EXPECT_EQ(Names(), "A");
        EXPECT_EQ(window->voices.CurrentRow(), 1);
    }
}

// A playing preview and the moves: Ctrl+Up makes the row above current before the exchange, so the
// preview restarts on the voice that then moves below; Ctrl+Down exchanges first, so it follows the
// moved voice.
TEST_F(ListWindow, APlayingPreviewAndTheMoves) {
    // The number after "play:" is the sample of the voice heard, 10 for A and 11 for B. At the
    // ends nothing moves, so the preview runs on without a stop or restart.
    const struct {
        const char* what;
        int current;
        Qt::Key key;
        std::vector<std::string> calls;  // after the play button's own "play"
    } cases[] = {
        {"Ctrl+Up from B", 2, Qt::Key_Up, {"stop", "play:10"}},
        {"Ctrl+Down from B", 2, Qt::Key_Down, {"stop", "play:11"}},
        {"Ctrl+Up on the first", 1, Qt::Key_Up, {}},
        {"Ctrl+Down on the last", 3, Qt::Key_Down, {}},
    };
    for (const auto& c : cases) {
        window->B_delall->click();
        AddABC();
        window->voices.SetCurrentRow(c.current);
        // Drops calls made while the previous case was cleared away, so that the record begins
        // with this case's play.
        output.calls.clear();
        window->B_play->click();
        ASSERT_TRUE(window->PreviewPlaying()) << c.what;
        QTest::keyClick(window->sgrid, c.key, Qt::ControlModifier);
        std::vector<std::string> calls = output.Calls();
        // The next line erases the first call, which would be undefined on an empty vector.
        ASSERT_FALSE(calls.empty()) << c.what;
        calls.erase(calls.begin());
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_TRUE(window->PreviewPlaying()) << c.what;
    }
}

TEST_F(ListWindow, MovesWhileStoppedStartNothing) {
    AddABC();
    QTest::keyClick(window->sgrid, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(window->sgrid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(output.calls.empty());
    EXPECT_FALSE(window->PreviewPlaying());
}

TEST_F(ListWindow, EveryCommandStopsAPlayingPreviewFirst) {
    // The buttons have two types, so their member pointers need two arrays; both kinds then meet
    // as QAbstractButton pointers.
    QToolButton* TFmain::*const toolButtons[] = {&TFmain::B_del, &TFmain::B_delall};
    QPushButton* TFmain::*const pushButtons[] = {&TFmain::GetListBtn, &TFmain::SaveListBtn};
    std::vector<QAbstractButton*> commands;
    for (auto b : toolButtons) commands.push_back(window.get()->*b);
    for (auto b : pushButtons) commands.push_back(window.get()->*b);
    for (QAbstractButton* command : commands) {
        window->B_delall->click();
        AddABC();
        window->B_play->click();
        ASSERT_TRUE(window->PreviewPlaying());
        std::vector<bool> playingAtDialog;
        // Notes whether the preview still sounds at the moment a dialog opens, which a check after
        // the click could not tell. A command that opens no dialog leaves the vector empty.
        dialogs.whileOpen = [&](DialogKind) { playingAtDialog.push_back(window->PreviewPlaying()); };
        dialogs.answers.clear();  // every dialog cancelled
        output.calls.clear();
        command->click();
        // The lambda refers to playingAtDialog, which ends with this round, while AddABC opens a
        // dialog in the next one. Left in place, it would write to a destroyed vector.
        dialogs.whileOpen = nullptr;
        EXPECT_FALSE(window->PreviewPlaying()) << command->objectName().toStdString();
        // A single "stop" also rules out a restart on the voice that becomes current after a
        // deletion.
        EXPECT_EQ(output.Calls(), std::vector<std::string>({"stop"})) << command->objectName().toStdString();
        for (bool playing : playingAtDialog) EXPECT_FALSE(playing) << command->objectName().toStdString();
    }
}

}  // namespace
