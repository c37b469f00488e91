/*
 * Drives the main window's image saving with scripted dialog answers and mouse clicks, then checks
 * the image file, the messages and the state the window is left in. Sound files are generated,
 * added through the open dialog and built within the click on the save button, so a test can look
 * at the result as soon as the click returns. Tests that act during the build post events to the
 * queue or hook the grid's current-row signal, because the build itself keeps handling events. The
 * reference image comes from running the command-line program on the same files.
 */
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "app/voice_grid.h"
#include "image_support.h"
#include "support/window_fixture.h"

namespace {

class SaveImage : public WindowFixture {
  protected:
    // Voice i holds 100 * i bytes, each of value i, so three voices have 100, 200 and 300 bytes.
    // Voices that differ in both length and content make a swapped or repeated one show up in the
    // image bytes. The file numbers match the table rows, which also count from 1.
    QStringList AddVoices(int count) {
        QStringList files;
        for (int i = 1; i <= count; ++i) {
            std::vector<std::uint8_t> data(100 * std::size_t(i), std::uint8_t(i));
            files << Sound(QStringLiteral("Голос %1.tlm").arg(i),
                           {.dataLength = std::uint32_t(data.size()), .sampleCount = 50, .data = data});
        }
        // One dialog answer carries all files, so the rows keep the order of the list.
        AddThroughDialog(files);
        return files;
    }
    // The answer must be queued before the click: the dialog opens and the build runs while
    // mouseClick is still being handled.
    void Save(const QString& fileName) {
        dialogs.answers.push_back({fileName});
        QTest::mouseClick(Find<QPushButton>("SaveBinBtn"), Qt::LeftButton);
    }
    // Runs action whenever the walk makes a new row current.
    void OnRowDuringBuild(std::function<void(int row)> action) {
        // The window is the context object, so the connection lasts until the window goes or a
        // test disconnects it. Whatever the action captures by reference has to live as long.
        QObject::connect(window->sgrid->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         window.get(), [action](const QModelIndex& index) {
                             // The signal also fires when the row changes outside a build, which
                             // is filtered out here. Model rows count from 0 and table rows from
                             // 1, hence the + 1.
                             if (BuildInProgress) action(index.row() + 1);
                         });
    }
    void PressEsc() {
        // Posting leaves the key in the queue until events are next processed, so it can be placed
        // before the build or from inside it. The queue takes ownership of the event.
        QCoreApplication::postEvent(window->sgrid,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
};

TEST_F(SaveImage, GivesTheBytesOfTheCommandLineAndSaysDone) {
    Open();
    const QStringList files = AddVoices(3);
    const std::pair<const char*, const char*> models[] = {
        {"RadioButtonM6", "6"}, {"RadioButtonM56", "56"}, {"RadioButtonM5M", "5m"}};
    // One table is built for each model in turn, which also shows that a finished build leaves the
    // window ready for the next.
    for (auto [button, model] : models) {
        QTest::mouseClick(Find<QRadioButton>(button), Qt::LeftButton);
        // Drops the message of the previous model, so that the count of one below concerns this
        // build alone.
        op.messages.clear();
        const QString saved = dir.filePath(QStringLiteral("окно %1.bix").arg(model));
        Save(saved);
        ASSERT_EQ(op.messages.size(), 1u) << model;
        EXPECT_EQ(op.messages[0].text, "Готово");
        EXPECT_EQ(op.messages[0].caption, "Сообщение");
        EXPECT_EQ(op.messages[0].icon, MessageIcon::Information);
        EXPECT_EQ(op.messages[0].buttons, MessageButtons::Ok);

        const QString cli = dir.filePath(QStringLiteral("cli %1.bix").arg(model));
        QProcess p;
        // The files go in the order in which they were added to the table; another order would
        // give another image.
        p.start(QStringLiteral(ZALIV_CLI), QStringList{"build", "--model", model, "--output", cli} + files);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray bytes = ReadFileBytes(saved);
        // Two empty results would compare equal too, so the image must first be longer than 64
        // sectors, 64 * 512 = 32768 bytes.
        EXPECT_GT(bytes.size(), 64 * 512) << model;
        EXPECT_EQ(bytes, ReadFileBytes(cli)) << model;
    }
    EXPECT_EQ(window->voices.CurrentRow(), 1);
    EXPECT_FALSE(BuildInProgress);
    EXPECT_TRUE(Find<QPushButton>("SaveBinBtn")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("StaticT2")->isVisible());
}

TEST_F(SaveImage, DialogAsksForBixAndTheFolderIsRestoredEvenOnCancel) {
    // The save dialog, like the platform's, leaves another current folder behind.
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    // The hook stays in place for both saves below, so the current folder is moved away each time
    // a save dialog opens.
    dialogs.whileOpen = [&](DialogKind kind) {
        if (kind == DialogKind::SaveFile) QDir::setCurrent(elsewhere);
    };
    Open();
    AddThroughDialog({Sound("a.tlm")});
    const QString before = QDir::currentPath();

    QTest::mouseClick(Find<QPushButton>("SaveBinBtn"), Qt::LeftButton);  // no answer: cancelled
    // The first dialog was the one that added the sound; the save dialog is therefore at index 1.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, DialogKind::SaveFile);
    const FileDialogOptions& options = dialogs.shown[1].options;
    EXPECT_EQ(options.defaultExtension, "bix");
    EXPECT_EQ(options.filter, "*.bix|*.bix");
    EXPECT_TRUE(options.confirmOverwrite);
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(QDir(dir.path()).entryList({"*.bix"}, QDir::Files), QStringList{});

    dialogs.answers.push_back({"relative.bix"});  // found in the folder of before the dialog
    QTest::mouseClick(Find<QPushButton>("SaveBinBtn"), Qt::LeftButton);
    EXPECT_EQ(QDir::currentPath(), before);
    // The dialog has moved the current folder to elsewhere again, so the file lands here only if
    // the folder is restored before the relative name is used.
    EXPECT_TRUE(QFile::exists(QDir(before).filePath("relative.bix")));
    // A single message for two clicks: the cancelled save added none.
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Готово"});
}

TEST_F(SaveImage, OverTheVoiceLimitNothingIsAskedOrBuilt) {
    Open();
    const QString one = Sound("one.tlm");
    // The same file may fill many rows; one sound is enough to reach 100 voices, which is over the
    // limit.
    AddThroughDialog(QStringList(100, one));
    op.messages.clear();
    // Counted after the voices were added and before the save. An equal count afterwards proves
    // that the refusal comes before the file dialog, and the answer queued by Save stays unused.
    const std::size_t dialogsBefore = dialogs.shown.size();
    Save(dir.filePath("never.bix"));
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Превышено допустимое количество голосов"});
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(dialogs.shown.size(), dialogsBefore);
    EXPECT_FALSE(QFile::exists(dir.filePath("never.bix")));
}

TEST_F(SaveImage, EscPressedBeforeTheWalkCancelsAtTheFirstVoice) {
    Open();
    AddVoices(4);
    QTest::mouseClick(Find<QRadioButton>("RadioButtonM6"), Qt::LeftButton);
    op.messages.clear();
    std::vector<int> rows;
    OnRowDuringBuild([&](int row) { rows.push_back(row); });
    const QString target = dir.filePath("cancelled.bix");
    // The target exists beforehand, so the check below covers more than a file that was never
    // made: after a cancelled build even the earlier file is gone.
    WriteFile(target, "an older image");
    PressEsc();  // waits in the queue while the labels are rendered
    Save(target);
    // The walk had reached the first voice when the key took effect, and no second row became
    // current.
    EXPECT_EQ(rows, std::vector<int>{1});
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(window->voices.CurrentRow(), 1);
    EXPECT_FALSE(BuildInProgress);
    EXPECT_FALSE(Find<QWidget>("StaticT2")->isVisible());
}

TEST_F(SaveImage, DuringTheWalkCommandsWaitAndEscOrCloseCancel) {
    Open();
    AddVoices(4);
    for (const char* how : {"esc", "close"}) {
        // currentRowChanged is emitted only for a real change. The first pass ends on row 1, so
        // without this step the second pass would not report row 1.
        window->voices.SetCurrentRow(4);
        op.messages.clear();
        std::vector<int> rows;
        std::vector<bool> held;
        OnRowDuringBuild([&](int row) {
            rows.push_back(row);
            // Four buttons are looked at on each of the two rows reached, which gives the eight
            // values expected in held.
            for (const char* name : {"B_add", "B_delall", "GetListBtn", "SaveBinBtn"})
                held.push_back(!Find<QWidget>(name)->isEnabled());
            // Row 1 only records; the input is sent at row 2, so that the walk is known to be
            // under way and rows 3 and 4 are left to be skipped.
            if (row != 2) return;
            // Input that would change the table or the model is dropped; the cancel is taken.
            QTest::mouseClick(Find<QRadioButton>("RadioButtonM56"), Qt::LeftButton);
            QCoreApplication::postEvent(window->sgrid,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier));
            if (QByteArray(how) == "esc")
                PressEsc();
            else
                QCoreApplication::postEvent(window.get(), new QCloseEvent);
        });
        Save(dir.filePath("walk.bix"));
        // The lambda refers to rows and held of this pass, so it must be gone before they are. A
        // lambda cannot be named as a slot; the null slot matches the connections of this signal
        // to the window.
        QObject::disconnect(window->sgrid->selectionModel(), &QItemSelectionModel::currentRowChanged,
                            window.get(), nullptr);
        EXPECT_EQ(rows, (std::vector<int>{1, 2})) << how;
        EXPECT_EQ(held, std::vector<bool>(8, true)) << how;
        EXPECT_FALSE(QFile::exists(dir.filePath("walk.bix"))) << how;
        EXPECT_TRUE(op.messages.empty()) << how;
        // The close event ended only the build; the window itself stays open.
        EXPECT_TRUE(window->isVisible()) << how;
        EXPECT_EQ(window->voices.CurrentRow(), 1) << how;
        EXPECT_EQ(window->voices.Cell(2, ColFileName), QStringLiteral("Голос 2.tlm")) << how;
        EXPECT_TRUE(Find<QWidget>("B_add")->isEnabled()) << how;
        // The click on the other model during the walk had no effect.
        EXPECT_TRUE(Find<QRadioButton>("RadioButtonM5M")->isChecked()) << how;
    }
    // Input goes to the window again once the build is over.
    QTest::mouseClick(Find<QRadioButton>("RadioButtonM56"), Qt::LeftButton);
    EXPECT_TRUE(Find<QRadioButton>("RadioButtonM56")->isChecked());
}

TEST_F(SaveImage, VoiceGoneSinceItWasAddedIsNamedAndNothingSaved) {
    Open();
    const QStringList files = AddVoices(2);
    // The row stays in the table after its file is removed, so the loss is found only when the
    // build reads the voice.
    ASSERT_TRUE(QFile::remove(files[1]));
    op.messages.clear();
    Save(dir.filePath("broken.bix"));
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"Файл " + files[1].toStdString() + " не найден"});
    EXPECT_FALSE(QFile::exists(dir.filePath("broken.bix")));
    EXPECT_EQ(window->voices.CurrentRow(), 1);
    EXPECT_FALSE(BuildInProgress);
}

}  // namespace
