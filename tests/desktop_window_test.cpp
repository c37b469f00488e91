// The window on the Linux desktop: the toolkit's own texts in Russian, the desktop entry it belongs
// to, files named on its command line or dropped onto its table, and the folders its dialogs keep.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "app/application.h"
#include "app/voice_grid.h"
#include "app/window_operator.h"
#include "support/window_fixture.h"

namespace {

class DesktopWindow : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        BuildInTestFolder();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zaliv"),
                  QStringLiteral("zaliv"))
            .clear();
    }

    QStringList FileNames() const {
        QStringList names;
        for (int r = 1; r <= window->voices.VoiceRowCount(); ++r)
            names << window->voices.Cell(r, ColFileName);
        return names;
    }

    // Drive 1 backed by a file of the test, so that what "Залить образ" writes can be read back.
    QString CardBackedByFile() {
        const QString card = WriteFile(dir.filePath(QStringLiteral("card.img")), QByteArray(1 << 20, '\xEE'));
        FileDisk system = disks.Disks()[0];
        FileDisk d = disks.Disks()[1];
        d.imagePath = card.toStdString();
        disks.SetDisks({system, d});
        return card;
    }
};

QString Plain(QString text) {
    return text.remove(u'&');
}

// The texts of the buttons of the message box or file dialog that is up, then closes it.
QStringList ButtonTextsOfModal() {
    QWidget* modal = QApplication::activeModalWidget();
    QStringList texts;
    if (!modal) return texts;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        for (QAbstractButton* b : box->buttons()) texts << Plain(b->text());
        box->reject();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
            texts << Plain(b->text());
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty()) texts << Plain(l->text());
        dialog->reject();
    }
    return texts;
}

TEST_F(DesktopWindow, ToolkitMessageBoxesAndFileDialogsSpeakRussian) {
    const QString decimalPoint = QLocale().decimalPoint();
    QTranslator* russian = SetUpApplication(*qApp);
    ASSERT_NE(russian, nullptr) << "qtbase_ru.qm not found (Debian package qt6-translations-l10n)";
    // The texts change, not the user's locale: the durations keep the user's decimal separator.
    EXPECT_EQ(QLocale().decimalPoint(), decimalPoint);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("ru.zaliv.Zaliv"));
    // The entry the desktop matches the window with is the one the package installs.
    EXPECT_TRUE(QFile::exists(QStringLiteral(ZALIV_SOURCE_DIR "/packaging/") +
                              QString::fromLatin1(DesktopFileName) + QStringLiteral(".desktop")));
    TFmain& w = Open();
    WindowOperator boxes(&w, Find<QLabel>("StaticT1"), Find<QLabel>("StaticT2"),
                         Find<QProgressBar>("progressb1"));
    QtDialogs dialogs(&w);

    QStringList seen;
    QTimer::singleShot(0, [&] { seen = ButtonTextsOfModal(); });
    boxes.ShowMessage("Продолжить?", "Предупреждение", MessageIcon::Warning, MessageButtons::YesNo);
    EXPECT_EQ(seen, QStringList({"Да", "Нет"}));

    QTimer::singleShot(0, [&] { seen = ButtonTextsOfModal(); });
    boxes.ShowMessage("Продолжить?", "Предупреждение", MessageIcon::Warning, MessageButtons::OkCancel);
    EXPECT_TRUE(seen.contains(QStringLiteral("Отмена"))) << seen.join(u',').toStdString();

    QTimer::singleShot(0, [&] { seen = ButtonTextsOfModal(); });
    EXPECT_TRUE(
        dialogs.OpenFile({.filter = QStringLiteral("*.tlm|*.tlm"), .initialFolder = dir.path()}).isEmpty());
    EXPECT_TRUE(seen.contains(QStringLiteral("Открыть"))) << seen.join(u',').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Отмена"))) << seen.join(u',').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Имя файла:"))) << seen.join(u',').toStdString();

    QTimer::singleShot(0, [&] { seen = ButtonTextsOfModal(); });
    EXPECT_TRUE(
        dialogs.SaveFile({.filter = QStringLiteral("*.bix|*.bix"), .initialFolder = dir.path()}).isEmpty());
    EXPECT_TRUE(seen.contains(QStringLiteral("Сохранить"))) << seen.join(u',').toStdString();

    QCoreApplication::removeTranslator(russian);
    delete russian;
}

TEST_F(DesktopWindow, WithoutTheTranslationFileTheProgramRunsOn) {
    QTemporaryDir empty;
    EXPECT_EQ(LoadQtTranslations(*qApp, empty.path()), nullptr);
    TFmain& w = Open();
    EXPECT_TRUE(w.isVisible());
}

// `zaliv FILE...`: what main hands the window from its command line.
TEST_F(DesktopWindow, CommandLineFilesAreAddedInTheirOrder) {
    Sound(QStringLiteral("A.tlm"));
    QDir().mkpath(dir.filePath(QStringLiteral("bank")));
    WriteSoundFile(dir.filePath(QStringLiteral("bank/B.tlm")), {.dataLength = 2000});
    WriteSoundFile(dir.filePath(QStringLiteral("bank/C.tlm")), {.dataLength = 3000});
    WriteFile(dir.filePath(QStringLiteral("bank/list.txt")), "B.tlm\r\nC.tlm\r\n");
    const QString d = Sound(QStringLiteral("D.tlm"));
    TFmain& w = Open();

    // Relative, as typed in the folder the program was started in.
    w.RunHandler([&] { w.TakeHandedFiles({QStringLiteral("A.tlm"), QStringLiteral("bank/list.txt"), d}); });

    EXPECT_EQ(FileNames(), QStringList({"A.tlm", "B.tlm", "C.tlm", "D.tlm"}));
    EXPECT_EQ(w.voices.Cell(1, ColPath), dir.filePath(QStringLiteral("A.tlm")));
    EXPECT_EQ(w.voices.Cell(2, ColPath), dir.filePath(QStringLiteral("bank/B.tlm")));
    EXPECT_EQ(w.voices.VoiceCount(), 4u);
    EXPECT_EQ(w.voices.CurrentRow(), 4);       // the last sound file, as "+" leaves it
    EXPECT_FALSE(Find("B_rec")->isEnabled());  // no card chosen yet
    EXPECT_TRUE(Find("SaveBinBtn")->isEnabled());
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(DesktopWindow, DropOfTwoVoicesAndAListOntoTheTable) {
    const QString a = Sound(QStringLiteral("A.tlm"));
    const QString b = Sound(QStringLiteral("B.tlm"));
    QDir().mkpath(dir.filePath(QStringLiteral("bank")));
    WriteSoundFile(dir.filePath(QStringLiteral("bank/C.tlm")), {.dataLength = 100});
    const QString list = WriteFile(dir.filePath(QStringLiteral("bank/list.pls")), "C.tlm\nnowhere.tlm\n");
    Open();

    EXPECT_TRUE(Drop({b, list, a}));

    EXPECT_EQ(FileNames(), QStringList({"B.tlm", "C.tlm", "A.tlm"}));
    EXPECT_EQ(window->voices.CurrentRow(), 3);
    EXPECT_EQ(window->voices.VoiceCount(), 3u);
    EXPECT_TRUE(Find("SaveBinBtn")->isEnabled());
    ASSERT_EQ(op.messages.size(), 1u);  // the list's missing entry, as "Добавить списком" says it
    EXPECT_EQ(op.messages[0].text,
              ("Файл " + dir.filePath(QStringLiteral("bank/nowhere.tlm")) + " не найден").toStdString());

    // Text that is no file is not taken.
    QMimeData text;
    text.setText(QStringLiteral("A.tlm"));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Find<VoiceGrid>("sgrid")->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(DesktopWindow, DroppedImageIsOfferedForWritingToTheChosenCard) {
    const QString card = CardBackedByFile();
    const QByteArray image = QByteArray("TOLM") + QByteArray(508, '\x01') + QByteArray(512, '\x02');
    const QString file = WriteFile(dir.filePath(QStringLiteral("bank.bix")), image);
    Open();

    // No card chosen: the operator is told what to do, nothing is written.
    EXPECT_TRUE(Drop({file}));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(
        op.messages[0].text,
        ("Чтобы залить образ " + file + ", выберите карту в списке \"Выбор устройства\"").toStdString());
    EXPECT_EQ(ReadFileBytes(card), QByteArray(1 << 20, '\xEE'));

    ChooseCard(0);
    const std::string question =
        ("Залить образ " + file + " на карту \"" + Find<DropDownList>("DevSelect")->currentText() + "\"?")
            .toStdString();
    op = {};
    op.answers = {Answer::No};
    EXPECT_TRUE(Drop({file}));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, question);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(ReadFileBytes(card), QByteArray(1 << 20, '\xEE'));

    op = {};
    op.answers = {Answer::Yes};
    EXPECT_TRUE(Drop({file}));
    ASSERT_GE(op.messages.size(), 2u);
    EXPECT_EQ(op.messages.front().text, question);
    EXPECT_EQ(op.messages.back().text, "Готово");
    EXPECT_EQ(ReadFileBytes(card).left(image.size()), image);
    EXPECT_TRUE(window->voices.IsEmpty());  // an image never becomes a row
}

TEST_F(DesktopWindow, EachDialogStartsWhereItWasLastUsedAcrossRuns) {
    const QString home = QDir::homePath();
    const QString sounds = dir.filePath(QStringLiteral("sounds"));
    const QString lists = dir.filePath(QStringLiteral("lists"));
    const QString images = dir.filePath(QStringLiteral("images"));
    const QString saved = dir.filePath(QStringLiteral("saved"));
    for (const QString& f : {sounds, lists, images, saved}) QDir().mkpath(f);
    const QString voice = WriteSoundFile(sounds + QStringLiteral("/A.tlm"), {.dataLength = 100});
    const QString list = WriteFile(lists + QStringLiteral("/bank.txt"), voice.toUtf8() + "\n");
    const QString image = WriteFile(images + QStringLiteral("/bad.bix"), "NOPE");
    const struct {
        const char* button;
        QString answer;
        QString folder;  // where the dialog starts next time
    } uses[] = {
        {"B_add", voice, sounds},
        {"GetListBtn", list, lists},
        {"SaveListBtn", saved + QStringLiteral("/my.txt"), saved},
        {"SaveBinBtn", images + QStringLiteral("/new.bix"), images},
        {"LoadBinBtn", image, images},
    };
    auto click = [&](const char* name) { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton); };

    Open();
    ChooseCard(0);
    AddThroughDialog({voice});  // so that the save commands are enabled; B_add's folder is sounds now
    for (const auto& u : uses) {
        SCOPED_TRACE(u.button);
        if (std::string(u.button) == "B_add") continue;
        dialogs.shown.clear();
        dialogs.answers.push_back({u.answer});
        click(u.button);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].options.initialFolder, home);  // the first time
    }

    // The next run starts each dialog where it was last used.
    window.reset();
    Open();
    ChooseCard(0);
    AddThroughDialog({voice});
    for (const auto& u : uses) {
        SCOPED_TRACE(u.button);
        dialogs.shown.clear();
        click(u.button);  // cancelled: no answer
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].options.initialFolder, u.folder);
    }

    // A folder that is gone: home again.
    QDir(sounds).removeRecursively();
    dialogs.shown.clear();
    click("B_add");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].options.initialFolder, home);
}

}  // namespace
