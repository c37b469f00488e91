// The screen preview read pixel by pixel: frames, which labels show where, clipping, the debug views.

#include <gtest/gtest.h>

#include <vector>

#include "display/packing.h"
#include "display/preview.h"

namespace {

constexpr QRgb Dark = 0xFF000000;

QStringList Names(int count) {
    // Distinct names, so that every row's label differs from the others.
    const char* birds[] = {"Утка",   "Гусь",   "Вальдшнеп", "Кряква",  "Перепел", "Чирок",
                           "Свиязь", "Рябчик", "Тетерев",   "Глухарь", "Кулик",   "Чибис"};
    QStringList names;
    for (int i = 0; i < count; ++i) names << QString::fromUtf8(birds[i % 12]) + QStringLiteral(".tlm");
    return names;
}

// The pixels of a box outside its screen area are all frame, those inside match inside(x, y).
template <typename Inside>
void ExpectBox(const QImage& box, int margin, Inside inside) {
    int wrong = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const bool inScreen =
                x >= margin && y >= margin && x < box.width() - margin && y < box.height() - margin;
            const QRgb expected = inScreen ? inside(x - margin, y - margin) : FrameGreen;
            if (box.pixel(x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << box.pixel(x, y)
                              << ", not " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

// The TOLM-6 label of a row as the rasteriser makes it, to compare screen bands with.
std::vector<std::uint8_t> Label6(int row, const QString& fileName) {
    std::vector<std::uint8_t> record(512);
    RenderLabel6(record, row, MakeDisplayName(fileName), false);
    return record;
}

std::vector<std::uint8_t> FullyLit(int w, int h, bool band) {
    const std::size_t n = band ? BandPacking{w, h}.DataLength() : StripPacking{w, h}.DataLength();
    std::vector<std::uint8_t> record(2 + n, 0xFF);
    record[0] = std::uint8_t(w);
    record[1] = std::uint8_t(h);
    return record;
}

TEST(Preview, EmptyTableShowsTheFrameAndABlackScreen) {
    PreviewScreens s;
    RefreshPreview(s, {}, 0, DeviceModel::Model6, false);
    ExpectBox(s.oledscreen, 8, [](int, int) { return Dark; });
    EXPECT_EQ(s.oledscreen.size(), QSize(80, 144));
    RefreshPreview(s, {}, 0, DeviceModel::Model56, false);
    ExpectBox(s.oledscreen56, 4, [](int, int) { return Dark; });
    EXPECT_EQ(s.oledscreen56.size(), QSize(136, 72));
}

TEST(Preview, Model6ShowsUpToFourRowsEndingWithTheSelectedOne) {
    struct Case {
        int voices, selected;
        int firstShown, shown;
    };
    const Case cases[] = {
        {6, 1, 1, 4}, {6, 2, 1, 4}, {6, 3, 1, 4}, {6, 4, 1, 4}, {12, 10, 7, 4},
        {6, 6, 3, 4}, {3, 3, 1, 3}, {2, 2, 1, 2}, {3, 0, 1, 3}, {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voices << " voices, row " << c.selected << " selected");
        const QStringList names = Names(c.voices);
        PreviewScreens s;
        RefreshPreview(s, names, c.selected, DeviceModel::Model6, false);
        std::vector<std::vector<std::uint8_t>> labels;
        for (int k = 0; k < c.shown; ++k)
            labels.push_back(Label6(c.firstShown + k, names[c.firstShown + k - 1]));
        ExpectBox(s.oledscreen, 8, [&](int X, int Y) {
            const int k = Y / 32;
            if (k >= c.shown) return Dark;  // below the last label the screen stays black
            return IsSet(labels[std::size_t(k)], StripPacking{64, 32}, X, Y % 32) ? LitYellowGreen : Dark;
        });
    }
}

TEST(Preview, Model56ShowsTheSelectedRowsLabelInWhite) {
    const QStringList names = Names(5);
    PreviewScreens s;
    RefreshPreview(s, names, 4, DeviceModel::Model56, false);
    std::vector<std::uint8_t> label(1536);
    RenderLabel56(label, 4, MakeDisplayName(names[3]), false);
    int lit = 0;
    ExpectBox(s.oledscreen56, 4, [&](int X, int Y) {
        const bool on = IsSet(label, BandPacking{128, 64}, X, Y);
        lit += on;
        return on ? LitWhite : Dark;
    });
    EXPECT_GT(lit, 50);
}

TEST(Preview, ARecordLargerThanTheScreenIsCutAtItsEdges) {
    PreviewScreens s;
    ClearScreens(s, DeviceModel::Model6, false);
    ShowBitmap6(s, FullyLit(100, 150, false), -5, -7, false);
    ExpectBox(s.oledscreen, 8, [](int, int) { return LitYellowGreen; });

    ClearScreens(s, DeviceModel::Model56, false);
    ShowBitmap56(s, FullyLit(150, 90, true), -5, 0, false);
    ExpectBox(s.oledscreen56, 4, [](int, int) { return LitWhite; });

    // Partly off the right and the top edge.
    ClearScreens(s, DeviceModel::Model6, false);
    ShowBitmap6(s, FullyLit(16, 10, false), 60, 125, false);  // screen rows -7 .. 2, columns 60 .. 75
    ExpectBox(s.oledscreen, 8, [](int X, int Y) { return X >= 60 && Y <= 2 ? LitYellowGreen : Dark; });
}

TEST(Preview, PlacesRecordsByLeftAndBottomOffsets) {
    PreviewScreens s;
    ClearScreens(s, DeviceModel::Model6, false);
    ShowBitmap6(s, FullyLit(3, 2, false), 10, 20, false);  // rows 128 - 2 - 20 = 106 and 107
    ExpectBox(s.oledscreen, 8, [](int X, int Y) {
        return X >= 10 && X < 13 && (Y == 106 || Y == 107) ? LitYellowGreen : Dark;
    });
    // TOLM-56 takes the bottom offset down to whole bands: 13 acts as 8.
    ClearScreens(s, DeviceModel::Model56, false);
    ShowBitmap56(s, FullyLit(2, 1, true), 7, 13, false);  // row 64 - 1 - 8 = 55
    ExpectBox(s.oledscreen56, 4,
              [](int X, int Y) { return (X == 7 || X == 8) && Y == 55 ? LitWhite : Dark; });
}

TEST(Preview, DarkPixelsOfARecordLeaveWhatIsBelow) {
    PreviewScreens s;
    ClearScreens(s, DeviceModel::Model6, false);
    ShowBitmap6(s, FullyLit(64, 128, false), 0, 0, false);
    std::vector<std::uint8_t> dark(2 + 256, 0);
    dark[0] = 64;
    dark[1] = 32;
    ShowBitmap6(s, dark, 0, 0, false);
    ExpectBox(s.oledscreen, 8, [](int, int) { return LitYellowGreen; });
}

TEST(Preview, Model5MDrawsNothing) {
    PreviewScreens s;
    s.oledscreen.fill(0xFF123456);
    s.oledscreen56.fill(0xFF654321);
    RefreshPreview(s, Names(3), 2, DeviceModel::Model5M, true);
    EXPECT_EQ(s.oledscreen.pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(s.oledscreen.pixel(40, 70), 0xFF123456u);
    EXPECT_EQ(s.oledscreen56.pixel(60, 30), 0xFF654321u);
}

TEST(Preview, DebugLandscapeIsThePortraitScreenTurnedAnticlockwise) {
    PreviewScreens s;
    ClearScreens(s, DeviceModel::Model6, true);
    // One pixel at the portrait's top-right corner (63, 0), one at its top-left corner (0, 0).
    const std::vector<std::uint8_t> dot = {1, 1, 0x80};
    ShowBitmap6(s, dot, 63, 127, true);
    ShowBitmap6(s, dot, 0, 127, true);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 128; ++i) {
            const bool lit = (i == 0 && j == 0) || (i == 0 && j == 63);  // top-left and bottom-left
            ASSERT_EQ(s.horoledscreen.pixel(i, j), lit ? LitYellowGreen : Dark) << i << ", " << j;
            for (int d = 0; d < 4; ++d)
                ASSERT_EQ(s.bighoroledscreen.pixel(2 * i + d % 2, 2 * j + d / 2),
                          s.horoledscreen.pixel(i, j));
        }

    // A whole preview: every screen pixel lands turned in the strip.
    RefreshPreview(s, Names(7), 6, DeviceModel::Model6, true);
    for (int X = 0; X < 64; ++X)
        for (int Y = 0; Y < 128; ++Y)
            ASSERT_EQ(s.horoledscreen.pixel(Y, 63 - X), s.oledscreen.pixel(8 + X, 8 + Y)) << X << ", " << Y;
}

TEST(Preview, DebugStripOfModel56ShowsItsScreen) {
    PreviewScreens s;
    ScreenSideViews views(s);
    RefreshPreview(s, Names(3), 2, DeviceModel::Model56, true, &views);
    int lit = 0;
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 128; ++X) {
            ASSERT_EQ(s.horoledscreen.pixel(X, Y), s.oledscreen56.pixel(4 + X, 4 + Y));
            ASSERT_EQ(s.bighoroledscreen.pixel(2 * X + 1, 2 * Y + 1), s.oledscreen56.pixel(4 + X, 4 + Y));
            lit += s.horoledscreen.pixel(X, Y) == LitWhite;
        }
    EXPECT_GT(lit, 50);
}

TEST(Preview, TestLabelReadsThreeAndWoodcock) {
    PreviewScreens s;
    DrawTestLabel(s, false);
    std::vector<std::uint8_t> label(1536);
    RenderLabel56(label, 3, QStringLiteral("#Вальдшнеп"), true);
    ExpectBox(s.oledscreen56, 4, [&](int X, int Y) {
        return IsSet(label, BandPacking{128, 64}, X, Y) ? LitWhite : Dark;
    });
    // «3.» alone on the upper line, «Вальдшнеп» across the lower one.
    int upperRight = -1, lowerRight = -1;
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 128; ++X)
            if (s.oledscreen56.pixel(4 + X, 4 + Y) == LitWhite)
                (Y < 32 ? upperRight : lowerRight) = std::max(Y < 32 ? upperRight : lowerRight, X);
    EXPECT_GT(upperRight, 4);
    EXPECT_LT(upperRight, 30);
    EXPECT_GT(lowerRight, 90);
}

TEST(Preview, SideViewsShowTheScratchSurfaceAtItsSize) {
    PreviewScreens s;
    ScreenSideViews views(s);
    std::vector<std::uint8_t> record(512);
    RenderGlyph6(record, QChar(u'7'), 49, 28, true, 40, &views);
    EXPECT_EQ(s.image1.size(), QSize(28, 49));
    RenderGlyph56(record, QChar(u'7'), 18, 32, true, 25, &views);
    EXPECT_EQ(s.image1.size(), QSize(18, 32));
    RenderPicture6(record, QStringLiteral("RING"), &views);
    EXPECT_EQ(s.image1.size(), QSize(16, 13));
    EXPECT_EQ(s.image1.pixel(7, 0), 0xFFFFFFFFu) << "the bell's top";
}

}  // namespace
