// The screen preview on the main window: which box shows, what it shows, and the debug strip.

#include <QLabel>

#include "app/preview_boxes.h"
#include "support/window_fixture.h"

namespace {

// Expected draws the reference screens through RefreshPreview without a window, so what these
// tests prove is the wiring: that the window redraws at the right moment with the right names, row
// and model. A mistake inside RefreshPreview would show alike on both sides.
class WindowPreview : public WindowFixture {
  protected:
    // Adds voices with these file names through the open dialog.
    void AddVoices(const QStringList& names) {
        QStringList paths;
        for (const QString& n : names) paths << Sound(n, {.dataLength = 600, .sampleCount = 600});
        const int before = window->voices.VoiceRowCount();
        AddThroughDialog(paths);
        // Counting from before lets a test add to a table that already holds voices. A failed
        // ASSERT returns from this helper, not from the test that called it.
        ASSERT_EQ(window->voices.VoiceRowCount(), before + names.size());
    }
    void Click(const char* name) { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton); }

    QImage Shown(const char* box) {
        const QPixmap p = Find<QLabel>(box)->pixmap();
        // A label without a pixmap gives a null image, which the tests read as nothing drawn.
        // Comparing QImages also compares their formats, so the picture is brought to a fixed one
        // first.
        return p.isNull() ? QImage() : p.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The preview the display core draws for these names and row, to compare the boxes with.
    static PreviewScreens Expected(const QStringList& names, int row, DeviceModel model, bool debug) {
        PreviewScreens s;
        ScreenSideViews views(s);
        RefreshPreview(s, names, row, model, debug, debug ? &views : nullptr);
        return s;
    }

    // Voice rows count from 1 while this list counts from 0, so names[1] is row 2.
    const QStringList names = {QStringLiteral("Утка.tlm"), QStringLiteral("Гусь [2].tlm"),
                               QStringLiteral("Вальдшнеп.tlm"), QStringLiteral("#Кряква.tlm"),
                               QStringLiteral("Перепел.tlm")};
};

TEST_F(WindowPreview, ModelChoiceDrawsItsBoxAndModel5MHidesWithoutClearing) {
    Open();
    EXPECT_TRUE(Shown("oledscreen").isNull()) << "nothing drawn at start";
    EXPECT_TRUE(Shown("oledscreen56").isNull());
    AddVoices(names);
    EXPECT_TRUE(Shown("oledscreen").isNull()) << "no preview for TOLM-5M";

    Click("RadioButtonM6");
    EXPECT_TRUE(Find("oledscreen")->isVisible());
    // Adding leaves the last voice current, hence row 5 of five.
    const QImage rows2to5 = Expected(names, 5, DeviceModel::Model6, false).oledscreen;
    EXPECT_EQ(Shown("oledscreen"), rows2to5);
    EXPECT_TRUE(Shown("oledscreen56").isNull());
    EXPECT_TRUE(Shown("horoledscreen").isNull()) << "the debug strip is drawn only in debug mode";

    Click("RadioButtonM5M");
    EXPECT_FALSE(Find("oledscreen")->isVisible());
    // The row moves while the box is hidden: the old picture staying shows that no redraw ran for
    // TOLM-5M.
    window->voices.SetCurrentRow(1);
    EXPECT_EQ(Shown("oledscreen"), rows2to5) << "hidden, not cleared, not redrawn";

    Click("RadioButtonM6");
    EXPECT_TRUE(Find("oledscreen")->isVisible());
    // Coming back to the model redraws for row 1, the row chosen meanwhile. The inequality below
    // shows that the two pictures differ, without which this check and the one on the kept picture
    // would prove little.
    EXPECT_EQ(Shown("oledscreen"), Expected(names, 1, DeviceModel::Model6, false).oledscreen);
    EXPECT_NE(Shown("oledscreen"), rows2to5);
}

TEST_F(WindowPreview, FollowsEveryMoveOfTheSelection) {
    Open();
    AddVoices(names);
    Click("RadioButtonM56");
    EXPECT_EQ(Shown("oledscreen56"), Expected(names, 5, DeviceModel::Model56, false).oledscreen56);
    // From row 5 the steps go up, down and up again, and none lands on the row already current.
    for (int row : {2, 4, 1}) {
        window->voices.SetCurrentRow(row);
        EXPECT_EQ(Shown("oledscreen56"), Expected(names, row, DeviceModel::Model56, false).oledscreen56)
            << row;
    }
    // Adding a voice makes it current, and the preview follows.
    AddVoices({QStringLiteral("Чирок.tlm")});
    EXPECT_EQ(Shown("oledscreen56"),
              Expected(names + QStringList{QStringLiteral("Чирок.tlm")}, 6, DeviceModel::Model56, false)
                  .oledscreen56);
}

TEST_F(WindowPreview, DeleteAndClearRedrawThePreview) {
    Open();
    AddVoices(names);
    Click("RadioButtonM6");
    window->voices.SetCurrentRow(2);
    Click("B_del");
    ASSERT_EQ(window->voices.VoiceRowCount(), 4);
    QStringList left = names;
    left.removeAt(1);
    // The row is asked of the window, so this does not fix which voice becomes current after a
    // delete, just that the preview matches it.
    EXPECT_EQ(Shown("oledscreen"),
              Expected(left, window->voices.CurrentRow(), DeviceModel::Model6, false).oledscreen);
    Click("B_delall");
    ASSERT_TRUE(window->voices.IsEmpty());
    EXPECT_EQ(Shown("oledscreen"), Expected({}, 0, DeviceModel::Model6, false).oledscreen)
        << "frame, black screen";
}

TEST_F(WindowPreview, DebugModeFillsTheStripAndButton2DrawsTheTestLabel) {
    // The settings are written before Open, so that the window starts in debug mode.
    WriteInf("DEBUG 1\n");
    Open();
    AddVoices(names);
    Click("RadioButtonM6");
    const PreviewScreens expected = Expected(names, 5, DeviceModel::Model6, true);
    EXPECT_EQ(Shown("horoledscreen"), expected.horoledscreen);
    EXPECT_EQ(Shown("bighoroledscreen"), expected.bighoroledscreen);
    EXPECT_TRUE(Shown("Image1").isNull()) << "no glyph or picture drawn yet";

    ASSERT_TRUE(Find("Button2")->isVisible());
    Click("Button2");
    PreviewScreens test;
    DrawTestLabel(test, true);
    EXPECT_EQ(Shown("oledscreen56"), test.oledscreen56) << "drawn even while its box is hidden";
    EXPECT_FALSE(Find("oledscreen56")->isVisible());
    EXPECT_EQ(Shown("bighoroledscreen"), test.bighoroledscreen);
}

TEST_F(WindowPreview, SideViewsShowTheLastGlyphInImage1) {
    WriteInf("DEBUG 1\n");
    TFmain& w = Open();
    WindowSideViews views(w);
    // One sector is enough for both records: 2 + 7 * 28 = 198 bytes for the glyph and 2 + 3 * 15 =
    // 47 for the picture.
    std::vector<std::uint8_t> record(512);
    RenderGlyph6(record, QChar(u'3'), 49, 28, true, 40, &views);
    // The turned glyph is stored 49 wide and 28 tall, but Image1 has the shape of the upright
    // surface, 28 by 49.
    EXPECT_EQ(Find("Image1")->size(), QSize(28, 49));
    EXPECT_EQ(Shown("Image1").size(), QSize(28, 49));
    RenderPicture6(record, QStringLiteral("STOPWATCH"), &views);
    EXPECT_EQ(Find("Image1")->size(), QSize(23, 15));
}

}  // namespace
