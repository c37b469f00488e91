// The main window: start-up and zaliv.inf, the enabling rules, the model choice, the keys, adding files.

#include <unistd.h>

#include <cstring>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include "support/window_fixture.h"
#include "voices/voice_table.h"

namespace {

using WindowStart = WindowFixture;

const QString BaseCaption = QStringLiteral("Заливка звукоимитатора. Версия 8.0.0.1");
const QString TechCaption = BaseCaption + QStringLiteral(" технологическая");

// No zaliv.inf is written before Open, so the values checked here are the built-in defaults. An
// unrecognised line in the file leads back to the same caption and height in the next test.
TEST_F(WindowStart, WithoutConfigurationFile) {
    TFmain& w = Open();
    EXPECT_EQ(w.windowTitle(), BaseCaption);
    EXPECT_EQ(w.objectName(), QStringLiteral("Fmain"));
    // The offscreen platform draws no frame, so the whole height is the client's.
    EXPECT_EQ(w.frameGeometry().height(), 704);
    EXPECT_EQ(w.width(), 801);
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(220, 99));
    // Qt resizes a window only between these two sizes, so equal ones pin it.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // not resizable
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Find("Button2")->isHidden());
    EXPECT_EQ(TechMode, 0);
    EXPECT_EQ(DebugMode, 0);
    EXPECT_TRUE(TempDirectory.endsWith(QDir::separator()));
    // The two limits are tied by arithmetic: 4096000 x 512 is 2097152000, and MaxVolume lies 5120
    // below that.
    EXPECT_EQ(MaxVolume, 2097146880u);
    EXPECT_EQ(CardCapacity, 4096000u);
    EXPECT_EQ(w.SelectedModel(), DeviceModel::Model5M);
    EXPECT_EQ(QApplication::focusWidget(), Find("sgrid"));
    // A missing configuration file is no error: start-up shows no message about it.
    EXPECT_TRUE(op.messages.empty());
}

// The cases pin down how a line is read. The key must stand at the very start in capitals, and the
// number may follow it directly ("TECHMODE1") but not after "=". A value other than zero switches
// the mode on, as DEBUG 5 does. A later line overrides an earlier one, and a second key on the
// same line is ignored. CR LF line ends work like plain LF.
TEST_F(WindowStart, ConfigurationFileSetsCaptionAndHeight) {
    const struct {
        const char* inf;
        bool tech, debug;
    } cases[] = {
        {"TECHMODE 1\n", true, false},
        {"TECHMODE1\n", true, false},
        {"TECHMODE=1\n", false, false},
        {"techmode 1\n", false, false},
        {" TECHMODE 1\n", false, false},
        {"DEBUG 5\n", false, true},
        {"DEBUG 1\nDEBUG 0\n", false, false},
        {"TECHMODE 1 DEBUG 1\n", true, false},
        {"TECHMODE 1\r\nDEBUG 1\r\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inf);
        // The file has to be in place before Open, because it is start-up that reads it.
        WriteInf(c.inf);
        TFmain& w = Open();
        EXPECT_EQ(w.windowTitle(), c.tech ? TechCaption : BaseCaption);
        EXPECT_EQ(w.frameGeometry().height(), c.debug ? 874 : 704);
        EXPECT_EQ(Find("Button2")->isVisible(), c.debug);
        // Start-up sets the values afresh each time, whatever an earlier window left behind.
        CancelRequested = true;
        BuildInProgress = true;
        MaxVolume = 1;
        // The window is destroyed here so that the next Open goes through start-up again; w must
        // not be used after this.
        window.reset();
    }
    // The last case's file is still in place, and the loop spoilt the three values after its last
    // Open, so the checks below see what a fresh start-up alone did to them.
    Open();
    EXPECT_FALSE(CancelRequested);
    EXPECT_FALSE(BuildInProgress);
    EXPECT_EQ(MaxVolume, 2097146880u);
}

using WindowStates = WindowFixture;

// Renders the widget into an image and counts the pixels that pass the test, each true adding 1.
// The test is a plain function pointer, so the lambdas passed in must capture nothing.
int CountPixels(QWidget* w, bool (*test)(QColor)) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y));
    return n;
}
// The margins admit shades near red and keep out other colours: (255, 0, 0) counts, while white
// fails on green and blue and black fails on red.
int RedPixels(QWidget* w) {
    return CountPixels(w, [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; });
}
// Black text counts and red text does not, so the two counters never claim the same pixel.
int DarkPixels(QWidget* w) {
    return CountPixels(w, [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; });
}

// One window is taken through the four combinations of voices and device. Writing to the card
// needs both, loading from it needs only the device, and saving, playing and deleting need only
// voices.
TEST_F(WindowStates, EnablingFollowsVoicesAndChosenDevice) {
    TFmain& w = Open();
    const char* withVoices[] = {"B_play", "SaveBinBtn", "SaveListBtn", "B_del", "B_delall"};
    const char* always[] = {"sgrid",          "B_add",         "DevSelect",     "GetListBtn",
                            "RadioButtonM5M", "RadioButtonM6", "RadioButtonM56"};
    auto check = [&](bool voices, bool device) {
        for (const char* name : withVoices) EXPECT_EQ(Find(name)->isEnabled(), voices) << name;
        for (const char* name : always) EXPECT_TRUE(Find(name)->isEnabled()) << name;
        EXPECT_EQ(Find("B_rec")->isEnabled(), voices && device);
        EXPECT_EQ(Find("LoadBinBtn")->isEnabled(), device);
        EXPECT_EQ(Find<QProgressBar>("progressb1")->value(), 0);
    };
    // These traces share the test's scope and stay active to its end, so a failure in the last
    // check lists all four; the latest one names the state being checked.
    SCOPED_TRACE("empty table, no device");
    check(false, false);

    AddThroughDialog({Sound("a.tlm")});
    SCOPED_TRACE("voices, no device");
    check(true, false);

    auto* devices = Find<QComboBox>("DevSelect");
    // Whatever the list held is dropped first, so the single entry below is the one chosen.
    devices->clear();
    devices->addItem(QStringLiteral("Карта 1"));
    devices->setCurrentIndex(0);
    // The bar is moved off zero on purpose: check expects 0, which now shows that updating the
    // states resets the bar.
    Find<QProgressBar>("progressb1")->setValue(40);
    w.UpdateControlStates();
    SCOPED_TRACE("voices and a device");
    check(true, true);

    w.voices.Clear();
    // Clearing the voices changes the data alone. No separate UpdateControlStates call follows, so
    // the refresh itself has to disable the buttons that need voices.
    w.RefreshVoiceTable();
    SCOPED_TRACE("device, empty table");
    check(false, true);
}

// The steps run on one window, so each click must also hide the preview left by the step before.
// Model56 is reached twice, once from Model6 and once from Model5M, which shows no preview at all.
TEST_F(WindowStates, ModelChoiceShowsOnlyItsPreview) {
    TFmain& w = Open();
    const struct {
        const char* button;
        DeviceModel model;
        bool portrait, landscape;
    } steps[] = {
        {"RadioButtonM6", DeviceModel::Model6, true, false},
        {"RadioButtonM56", DeviceModel::Model56, false, true},
        {"RadioButtonM5M", DeviceModel::Model5M, false, false},
        {"RadioButtonM56", DeviceModel::Model56, false, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button);
        // A real mouse click is sent, so the button's signals reach the window as they would from
        // a user.
        QTest::mouseClick(Find(s.button), Qt::LeftButton);
        EXPECT_TRUE(Find<QRadioButton>(s.button)->isChecked());
        EXPECT_EQ(w.SelectedModel(), s.model);
        EXPECT_EQ(Find("oledscreen")->isVisible(), s.portrait);
        EXPECT_EQ(Find("oledscreen56")->isVisible(), s.landscape);
    }
}

TEST_F(WindowStates, VolumeLabelsTurnRedOnlyWhenVoicesDoNotFit) {
    TFmain& w = Open();
    // The lengths straddle a block boundary: 508 bytes of data still fit in 512, one byte more
    // takes 1024. So 4 bytes come on top of the data before rounding up.
    AddThroughDialog(
        {Sound("a.tlm", {.dataLength = 508}), Sound("b.tlm", {.dataLength = 509})});  // 512 + 1024
    // With 1536 bytes in the table, a limit of 1536 is exactly full and still counts as fitting,
    // with 0 free. A limit of 1024 gives an excess of 1536 - 1024 = 512, shown without a minus
    // sign under the other title.
    const struct {
        std::uint32_t maxVolume;
        const char* title;
        const char* free;
        bool red;
    } cases[] = {
        {1536, "Свободно", "0", false},
        {1024, "Излишек", "512", true},
        {2097146880, "Свободно", "2097145344", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxVolume);
        MaxVolume = c.maxVolume;
        // Assigning the global notifies nobody, so the labels have to be recomputed by an explicit
        // call.
        w.UpdateVolumeLabels();
        EXPECT_EQ(Find<QLabel>("L_list2")->text(), QStringLiteral("1536"));
        EXPECT_EQ(Find<QLabel>("L_max2")->text(), QString::number(c.maxVolume));
        EXPECT_EQ(Find<QLabel>("freelabel")->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(Find<QLabel>("L_free")->text(), QString::fromUtf8(c.free));
        // As drawn on the screen, not only as set.
        EXPECT_EQ(RedPixels(Find("L_list2")) > 0, c.red);
        EXPECT_EQ(RedPixels(Find("L_free")) > 0, c.red);
        EXPECT_EQ(RedPixels(Find("L_max2")), 0);
        // Having no red pixels would also be true of a blank label; dark ones prove that the
        // number is really drawn.
        EXPECT_GT(DarkPixels(Find("L_max2")), 0);
        // Labels size themselves to their text.
        auto* free = Find<QLabel>("L_free");
        // The text goes from one digit to ten between cases, so a width kept from an earlier case
        // would show here.
        EXPECT_EQ(free->width(), free->sizeHint().width());
    }
}

TEST_F(WindowStates, VolumeLabelsShowTheTrueTotalPast4GiB) {
    TFmain& w = Open();
    // Each claims 2 GiB and a bit: together 4294968320 bytes, which 32 bits would show as 1024.
    AddThroughDialog(
        {Sound("a.tlm", {.dataLength = 0x80000000u}), Sound("b.tlm", {.dataLength = 0x80000000u})});
    // The excess is 4294968320 - 2097146880 = 2197821440 in the first case. The second limit is
    // 512 short of 4 GiB and leaves 4294968320 - 4294966784 = 1536. A total cut to 32 bits would
    // be 1024 and seem to fit under both.
    const struct {
        std::uint32_t maxVolume;
        const char* free;
    } cases[] = {
        {2097146880, "2197821440"},
        {4294966784u, "1536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxVolume);
        MaxVolume = c.maxVolume;
        w.UpdateVolumeLabels();
        EXPECT_EQ(Find<QLabel>("L_list2")->text(), QStringLiteral("4294968320"));
        EXPECT_EQ(Find<QLabel>("freelabel")->text(), QStringLiteral("Излишек"));
        EXPECT_EQ(Find<QLabel>("L_free")->text(), QString::fromLatin1(c.free));
        EXPECT_GT(RedPixels(Find("L_list2")), 0);
        EXPECT_GT(RedPixels(Find("L_free")), 0);
    }
    // The limit check says the same: the image is not built.
    dialogs.answers.push_back({dir.filePath("bank.bix")});
    // MaxVolume still holds the last case's limit, so the table is 1536 bytes too large. The click
    // runs its handler before returning, which is why the dialog's answer was queued first.
    QTest::mouseClick(Find("SaveBinBtn"), Qt::LeftButton);
    // An assertion rather than an expectation, because back() on an empty list is undefined.
    ASSERT_FALSE(op.messages.empty());
    EXPECT_EQ(op.messages.back().text, "Превышен максимальный объем");
    EXPECT_FALSE(QFile::exists(dir.filePath("bank.bix")));
}

using WindowKeys = WindowFixture;

TEST_F(WindowKeys, EnterClicksWriteOnlyWhenItIsEnabled) {
    TFmain& w = Open();
    // The spy counts from here to the end of the test, so the expected numbers are running totals
    // and an unwanted click would upset each later one.
    QSignalSpy writes(Find<QPushButton>("B_rec"), &QPushButton::clicked);
    QTest::keyClick(Find("sgrid"), Qt::Key_Return);
    EXPECT_EQ(writes.count(), 0) << "empty table";

    AddThroughDialog({Sound("a.tlm")});
    // Adding files goes through a dialog, so the focus is put back before the key is sent.
    Find("sgrid")->setFocus();
    QTest::keyClick(Find("sgrid"), Qt::Key_Return);
    EXPECT_EQ(writes.count(), 0) << "no device chosen";

    Find<QComboBox>("DevSelect")->setCurrentIndex(0);
    w.UpdateControlStates();
    // If the button were still disabled, the counts that follow would say nothing about the keys.
    ASSERT_TRUE(Find("B_rec")->isEnabled());
    QTest::keyClick(Find("sgrid"), Qt::Key_Return);
    EXPECT_EQ(writes.count(), 1) << "Enter in the grid";
    // Keypad Enter has its own key code and arrives with a modifier set, so a handler that
    // accepted Enter only without modifiers would miss it. Shift, Ctrl and Alt must still be
    // refused.
    QTest::keyClick(Find("sgrid"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(writes.count(), 2) << "Enter of the keypad";
    QTest::keyClick(Find("RadioButtonM5M"), Qt::Key_Return);
    EXPECT_EQ(writes.count(), 3) << "Enter on a radio button";
    QTest::keyClick(Find("DevSelect"), Qt::Key_Return);
    EXPECT_EQ(writes.count(), 4) << "Enter on the closed device list";
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(Find("sgrid"), Qt::Key_Return, modifier);
    EXPECT_EQ(writes.count(), 4) << "Enter with Shift, Ctrl or Alt";

    // Another push button with the focus takes Enter itself.
    QSignalSpy saves(Find<QPushButton>("SaveBinBtn"), &QPushButton::clicked);
    Find("SaveBinBtn")->setFocus();
    QTest::keyClick(Find("SaveBinBtn"), Qt::Key_Return);
    EXPECT_EQ(saves.count(), 1);
    // Enter pressed on the other button must not trigger writing as well.
    EXPECT_EQ(writes.count(), 4);
}

TEST_F(WindowKeys, EscSetsCancelRequestedWhereverTheFocusIs) {
    Open();
    for (const char* name : {"sgrid", "RadioButtonM5M", "DevSelect"}) {
        // Cleared for each control, or the first Esc would satisfy the checks for the rest.
        CancelRequested = false;
        Find(name)->setFocus();
        QTest::keyClick(Find(name), Qt::Key_Escape);
        EXPECT_TRUE(CancelRequested) << name;
    }
    CancelRequested = false;
    // An ordinary key must leave the flag alone, otherwise typing in the grid would cancel work.
    QTest::keyClick(Find("sgrid"), Qt::Key_A);
    EXPECT_FALSE(CancelRequested);
}

TEST_F(WindowKeys, TabVisitsTheControlsInOrder) {
    // Tab skips hidden and disabled controls. Debug mode brings up Button2, and the voice and
    // device chosen below enable the buttons that depend on them.
    WriteInf("DEBUG 1\n");
    TFmain& w = Open();
    AddThroughDialog({Sound("a.tlm")});
    Find<QComboBox>("DevSelect")->setCurrentIndex(0);
    w.UpdateControlStates();
    Find("sgrid")->setFocus();
    QStringList visited;
    // Nine controls take ten steps: the name is noted before Tab is pressed, so the tenth entry
    // shows the focus returning to the grid.
    for (int i = 0; i < 10; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Of the radio buttons only the checked one is a Tab stop, as Qt does for an exclusive group.
    // B_play, B_add, B_del and B_delall are usable at this point but lie outside the Tab order.
    EXPECT_EQ(visited, QStringList({"sgrid", "DevSelect", "B_rec", "SaveBinBtn", "LoadBinBtn", "GetListBtn",
                                    "SaveListBtn", "RadioButtonM5M", "Button2", "sgrid"}));
}

using WindowAdding = WindowFixture;

TEST_F(WindowAdding, ThreeFilesMakeTheLastOneCurrent) {
    TFmain& w = Open();
    const QStringList first = {Sound("a.tlm"), Sound("b.tlm"), Sound("c.tlm")};
    AddThroughDialog(first);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::OpenFiles);
    EXPECT_EQ(NameFiltersOf(dialogs.shown[0].options.filter),
              QStringList({"*.tlm (*.tlm)", "Звукозаписи (*.wav *.flac *.ogg *.opus *.mp3)"}));
    EXPECT_EQ(dialogs.shown[0].options.initialFolder, QDir::homePath());
    // Voice rows are numbered from 1, so the row count is also the number of the last row.
    ASSERT_EQ(w.voices.VoiceRowCount(), 3);
    EXPECT_EQ(w.voices.CurrentRow(), 3);
    EXPECT_EQ(w.voices.Cell(1, ColNumber), QStringLiteral("01"));
    EXPECT_EQ(w.voices.Cell(3, ColFileName), QStringLiteral("c.tlm"));
    EXPECT_EQ(w.voices.Cell(3, ColPath), first[2]);

    // Added to a table that already holds voices.
    AddThroughDialog({Sound("d.tlm"), Sound("e.tlm"), Sound("f.tlm")});
    // The second batch goes after the first, and both the numbering and the current row carry on
    // from it.
    ASSERT_EQ(w.voices.VoiceRowCount(), 6);
    EXPECT_EQ(w.voices.CurrentRow(), 6);
    EXPECT_EQ(w.voices.Cell(6, ColNumber), QStringLiteral("06"));
    EXPECT_EQ(w.voices.VoiceCount(), 6u);
    // A default test sound takes one block of 512 bytes, so six make 3072.
    EXPECT_EQ(Find<QLabel>("L_list2")->text(), QString::number(6 * 512));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(WindowAdding, CancelledDialogAddsNothing) {
    TFmain& w = Open();
    // An empty list of files stands for a dialog closed without a choice.
    AddThroughDialog({});
    EXPECT_EQ(w.voices.VoiceRowCount(), 0);
    // Row 0 means that no voice is current.
    EXPECT_EQ(w.voices.CurrentRow(), 0);
}

TEST_F(WindowAdding, CancelInNotFoundBoxStopsTheRest) {
    TFmain& w = Open();
    const QString missing = dir.filePath(QStringLiteral("нет.tlm"));
    // The reply must be queued before the files are added, since the box comes up during that
    // call.
    op.answers = {Answer::Cancel};
    AddThroughDialog({Sound("a.tlm"), missing, Sound("c.tlm")});
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, ("Файл " + missing + " не найден").toStdString());
    EXPECT_EQ(op.messages[0].caption, "Ошибка");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::OkCancel);
    // The file before the missing one stays, and c.tlm is not tried although it exists.
    ASSERT_EQ(w.voices.VoiceRowCount(), 1);
    EXPECT_EQ(w.voices.Cell(1, ColFileName), QStringLiteral("a.tlm"));
    EXPECT_EQ(w.voices.CurrentRow(), 1);
}

TEST_F(WindowAdding, OkInTheBoxGoesOnWithTheNextFiles) {
    TFmain& w = Open();
    // This file exists and can be read, but its contents are no voice, so it takes a different
    // path from the missing one.
    const QString bad = WriteFile(dir.filePath(QStringLiteral("bad.tlm")), QByteArray(600, 'x'));
    op.answers = {Answer::Ok};
    AddThroughDialog({Sound("a.tlm"), bad, Sound("c.tlm")});
    ASSERT_EQ(op.Texts(), std::vector<std::string>{("Файл " + bad + " - неверный формат").toStdString()});
    ASSERT_EQ(w.voices.VoiceRowCount(), 2);
    EXPECT_EQ(w.voices.Cell(2, ColFileName), QStringLiteral("c.tlm"));
    // A rejected file uses up no number: c.tlm was third in the list and becomes 02.
    EXPECT_EQ(w.voices.Cell(2, ColNumber), QStringLiteral("02"));
    EXPECT_EQ(w.voices.CurrentRow(), 2);
}

TEST_F(WindowAdding, FailureOfAHandlerIsShownAndTheWindowStaysUsable) {
    TFmain& w = Open();
    const QString socketPath = dir.filePath(QStringLiteral("s.tlm"));
    ASSERT_TRUE(MakeUnopenableFile(socketPath));  // exists, but cannot be opened as a file

    AddThroughDialog({Sound("a.tlm"), socketPath, Sound("c.tlm")});
    // A single box ends the whole batch. It offers just Ok, so unlike the boxes for missing or
    // malformed files it gives no way to go on to c.tlm.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].caption, "Заливка звукоимитатора");
    EXPECT_EQ(op.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(op.messages[0].buttons, MessageButtons::Ok);
    // Only the path is looked for; the rest of the wording is left open.
    EXPECT_NE(op.messages[0].text.find(socketPath.toStdString()), std::string::npos);
    EXPECT_EQ(w.voices.VoiceRowCount(), 1) << "the handler ended; the row added before stays";

    // A second batch on the same window shows that the failure left nothing blocked.
    AddThroughDialog({Sound("d.tlm")});
    EXPECT_EQ(w.voices.VoiceRowCount(), 2);
    EXPECT_EQ(w.voices.CurrentRow(), 2);
}

}  // namespace
