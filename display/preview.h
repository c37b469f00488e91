#pragma once
// The preview of the device's screen for the selected voice, drawn into pictures that the window
// shows as its boxes: oledscreen (TOLM-6) and oledscreen56 (TOLM-56) with their coloured frames, and,
// in debug mode, the landscape strip horoledscreen, its doubled bighoroledscreen and the side view
// Image1. Nothing here needs a window.

#include <cstdint>
#include <functional>
#include <span>

#include <QImage>
#include <QStringList>

#include "common/model.h"
#include "display/rasteriser.h"

// Colours of the preview.
inline constexpr QRgb FrameGreen = 0xFF006000;      // the frame round a screen
inline constexpr QRgb LitYellowGreen = 0xFFC0FF00;  // a lit pixel of the TOLM-6 screen
inline constexpr QRgb LitWhite = 0xFFFFFFFF;        // a lit pixel of the TOLM-56 screen

// Where the screen area lies in its box.
inline constexpr int Screen6Margin = 8;   // oledscreen: 80 x 144, screen 64 x 128
inline constexpr int Screen56Margin = 4;  // oledscreen56: 136 x 72, screen 128 x 64

// The boxes' pictures, black until something is drawn.
struct PreviewScreens {
    PreviewScreens();

    QImage oledscreen;        // 80 x 144
    QImage oledscreen56;      // 136 x 72
    QImage horoledscreen;     // 128 x 64
    QImage bighoroledscreen;  // 256 x 128, each device pixel 2 x 2
    QImage image1;            // 64 x 32, resized to each glyph or picture shown
};

// The debug views as the rasteriser draws them: Image1 and bighoroledscreen of these screens.
// changed runs after each drawing, so a window can repaint at once.
class ScreenSideViews : public SideViews {
  public:
    explicit ScreenSideViews(PreviewScreens& screens, std::function<void()> changed = {})
        : screens_(screens), changed_(std::move(changed)) {}
    void ShowScratch(const QImage& surface, int width, int height) override;
    void ShowLabelSurface(const QImage& surface) override;

  private:
    PreviewScreens& screens_;
    std::function<void()> changed_;
};

// Paints the selected model's box to its empty state: the frame, a black screen; in debug mode also
// horoledscreen black.
void ClearScreens(PreviewScreens& screens, DeviceModel model, bool debugMode);

// Draws the lit pixels of a StripPacking record onto oledscreen: its left edge at screen column a, its
// bottom edge b rows above the screen's bottom. What falls outside the screen area is not drawn.
void ShowBitmap6(PreviewScreens& screens, std::span<const std::uint8_t> record, int a, int b, bool debugMode);
// The same for a BandPacking record onto oledscreen56; b is taken down to a multiple of 8.
void ShowBitmap56(PreviewScreens& screens, std::span<const std::uint8_t> record, int a, int b,
                  bool debugMode);

// Redraws the selected model's preview: TOLM-6 the labels of up to four rows ending with the selected
// one, TOLM-56 the selected row's label. fileNames are the file name cells of the voice rows 1 .. N;
// selectedRow is the table's current row (0 is the heading row). views are the debug views, or none.
void RefreshPreview(PreviewScreens& screens, const QStringList& fileNames, int selectedRow, DeviceModel model,
                    bool debugMode, SideViews* views = nullptr);

// The debug test button: the framed TOLM-56 label of "3." and "Вальдшнеп" on oledscreen56.
void DrawTestLabel(PreviewScreens& screens, bool debugMode, SideViews* views = nullptr);
