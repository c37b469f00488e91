/*
 * Paints label records into in-memory pictures of the two device screens. A refresh clears the
 * model's box, renders a label into a byte buffer and then decodes those bytes pixel by pixel, so
 * the picture shows what the record really holds. Decoding only adds lit pixels, so the box has to
 * be cleared first. In debug mode the finished screen is also copied into a landscape view and
 * from there into a doubled one.
 */
#include "display/preview.h"

#include <algorithm>
#include <array>

#include <QPainter>

#include "display/drawing_surface.h"
#include "display/packing.h"

namespace {

constexpr int Screen6Width = 64, Screen6Height = 128;
constexpr int Screen56Width = 128, Screen56Height = 64;
// Four labels of 32 rows fill the 128-row screen exactly; the two values have to change together.
constexpr int LabelHeight6 = 32;
constexpr int LabelsShown6 = 4;
// Room for the largest label, the TOLM-56 one.
constexpr std::size_t LabelBufferSize = 1536;

QImage BlackImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Black);
    return image;
}

// A box's empty state: the frame colour all round, the screen area inside the margin black.
void ClearBox(QImage& box, int margin) {
    QPainter painter(&box);
    painter.fillRect(box.rect(), QColor::fromRgb(FrameGreen));
    painter.fillRect(box.rect().adjusted(margin, margin, -margin, -margin), QColor::fromRgb(Black));
}

// bighoroledscreen: horoledscreen with every pixel doubled in both directions.
void DoubleLandscape(PreviewScreens& s) {
    for (int j = 0; j < s.horoledscreen.height(); ++j)
        for (int i = 0; i < s.horoledscreen.width(); ++i) {
            const QRgb c = s.horoledscreen.pixel(i, j);
            // d % 2 picks the column and d / 2 the row of the 2x2 block: pixel (5, 2) fills
            // columns 10 and 11 of rows 4 and 5.
            for (int d = 0; d < 4; ++d) s.bighoroledscreen.setPixel(2 * i + d % 2, 2 * j + d / 2, c);
        }
}

}  // namespace

// Both device boxes start black all over, margin included; the green frame first appears when
// ClearScreens runs.
PreviewScreens::PreviewScreens()
    : oledscreen(BlackImage(Screen6Width + 2 * Screen6Margin, Screen6Height + 2 * Screen6Margin)),
      oledscreen56(BlackImage(Screen56Width + 2 * Screen56Margin, Screen56Height + 2 * Screen56Margin)),
      horoledscreen(BlackImage(128, 64)),
      bighoroledscreen(BlackImage(256, 128)),
      image1(BlackImage(64, 32)) {}

void ScreenSideViews::ShowScratch(const QImage& surface, int width, int height) {
    screens_.image1 = BlackImage(width, height);
    // The temporary painter ends with this statement, so the drawing is complete before changed_
    // runs.
    QPainter(&screens_.image1).drawImage(QPoint(0, 0), surface);
    if (changed_) changed_();
}

void ScreenSideViews::ShowLabelSurface(const QImage& surface) {
    QPainter(&screens_.bighoroledscreen).drawImage(QPoint(0, 0), surface);
    if (changed_) changed_();
}

void ClearScreens(PreviewScreens& s, DeviceModel model, bool debugMode) {
    if (model == DeviceModel::Model6) ClearBox(s.oledscreen, Screen6Margin);
    if (model == DeviceModel::Model56) ClearBox(s.oledscreen56, Screen56Margin);
    if (debugMode) s.horoledscreen.fill(Black);
}

// Here b counts up from the screen's bottom edge to the record's bottom row, while y runs
// downwards. With h = 32 and b = 96, Y = 128 - 32 - 96 + y, so the record covers rows 0 to 31.
// Pixels that fall outside the screen are dropped.
void ShowBitmap6(PreviewScreens& s, std::span<const std::uint8_t> record, int a, int b, bool debugMode) {
    // The size check keeps record[1] from being read out of a too short record; ForEachLitPixel
    // then throws for it.
    const int h = record.size() >= RecordHeadSize ? record[1] : 0;
    ForEachLitPixel<StripPacking>(record, [&](int x, int y) {
        const int X = a + x, Y = Screen6Height - h - b + y;
        if (X >= 0 && X < Screen6Width && Y >= 0 && Y < Screen6Height)
            s.oledscreen.setPixel(Screen6Margin + X, Screen6Margin + Y, LitYellowGreen);
    });
    if (!debugMode) return;
    // The landscape view: the portrait screen a quarter turn anticlockwise, its top edge to the left.
    for (int X = 0; X < Screen6Width; ++X)
        for (int Y = 0; Y < Screen6Height; ++Y)
            s.horoledscreen.setPixel(Y, Screen6Width - 1 - X,
                                     s.oledscreen.pixel(Screen6Margin + X, Screen6Margin + Y));
    DoubleLandscape(s);
}

void ShowBitmap56(PreviewScreens& s, std::span<const std::uint8_t> record, int a, int b, bool debugMode) {
    // Rounds b down to a whole band of 8 rows: 13 becomes 8.
    const int bands = b & ~7;
    const int h = record.size() >= RecordHeadSize ? record[1] : 0;
    ForEachLitPixel<BandPacking>(record, [&](int x, int y) {
        const int X = a + x, Y = Screen56Height - h - bands + y;
        if (X >= 0 && X < Screen56Width && Y >= 0 && Y < Screen56Height)
            s.oledscreen56.setPixel(Screen56Margin + X, Screen56Margin + Y, LitWhite);
    });
    if (!debugMode) return;
    // Nothing else draws into the landscape strip on this model: it shows the screen as it is.
    for (int Y = 0; Y < Screen56Height; ++Y)
        for (int X = 0; X < Screen56Width; ++X)
            s.horoledscreen.setPixel(X, Y, s.oledscreen56.pixel(Screen56Margin + X, Screen56Margin + Y));
    DoubleLandscape(s);
}

void RefreshPreview(PreviewScreens& s, const QStringList& fileNames, int selectedRow, DeviceModel model,
                    bool debugMode, SideViews* views) {
    const int rows = int(fileNames.size());
    std::array<std::uint8_t, LabelBufferSize> record{};
    if (model == DeviceModel::Model6) {
        // The selected row is the lowest of the four shown, once there are enough above it: row 6
        // shows 3 to 6, row 2 shows 1 to 4. Rows count from 1, fileNames from 0.
        const int first = std::max(selectedRow - (LabelsShown6 - 1), 1);
        ClearScreens(s, model, debugMode);
        for (int k = 0; k < LabelsShown6; ++k) {
            const int row = first + k;
            if (row > rows) break;
            RenderLabel6(record, row, MakeDisplayName(fileNames[row - 1]), false);
            // b falls by 32 per label, 96, 64, 32, 0, stacking them from the top down.
            ShowBitmap6(s, record, 0, Screen6Height - LabelHeight6 - LabelHeight6 * k, debugMode);
        }
    } else if (model == DeviceModel::Model56) {
        ClearScreens(s, model, debugMode);
        // Only a voice row has a label; the heading row shows the empty screen.
        if (selectedRow < 1 || selectedRow > rows) return;
        RenderLabel56(record, selectedRow, MakeDisplayName(fileNames[selectedRow - 1]), false, views);
        ShowBitmap56(s, record, 0, 0, debugMode);
    }
}

void DrawTestLabel(PreviewScreens& s, bool debugMode, SideViews* views) {
    std::array<std::uint8_t, LabelBufferSize> record{};
    RenderLabel56(record, 3, QStringLiteral("#Вальдшнеп"), true, views);
    ClearScreens(s, DeviceModel::Model56, debugMode);
    ShowBitmap56(s, record, 0, 0, debugMode);
}
