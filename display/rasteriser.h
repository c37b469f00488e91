#pragma once
// The rasteriser: voice labels, digit glyphs and resource pictures drawn off screen and packed into
// the device's 1-bit records (StripPacking for TOLM-6, BandPacking for TOLM-56).
//
// Every operation clears exactly its record extent in the caller's buffer before it sets a bit, and
// writes nothing beyond it. The buffer must hold at least that extent; a shorter one is refused with
// std::invalid_argument. A picture resource that does not exist throws std::runtime_error.

#include <cstdint>
#include <span>

#include <QChar>
#include <QString>

class QImage;
class DrawingSurface;

// The debug strip of the window. The window passes its views; the command line passes none.
class SideViews {
  public:
    virtual ~SideViews() = default;
    // Image1: the surface a glyph or picture operation drew, shown at width x height.
    virtual void ShowScratch(const QImage& surface, int width, int height) = 0;
    // bighoroledscreen: the finished TOLM-56 label surface at (0, 0).
    virtual void ShowLabelSurface(const QImage& surface) = 0;
};

// The name of a voice as the device shows it, from its file name ("Гусь [2].tlm" gives "Гусь").
QString MakeDisplayName(const QString& fileName);

// The two lines of a voice label: "number.name" split at its first "#" (the "#" dropped).
struct LabelLines {
    QString first;
    QString second;
};
LabelLines MakeLabelLines(int number, const QString& name);

// The label of voice number with its display name: TOLM-6 64 x 32, TOLM-56 128 x 64.
void RenderLabel6(std::span<std::uint8_t> record, int number, const QString& name, bool framed);
void RenderLabel56(std::span<std::uint8_t> record, int number, const QString& name, bool framed,
                   SideViews* views = nullptr);

// A one-character glyph of pictureWidth x pictureHeight at a size in points.
void RenderGlyph6(std::span<std::uint8_t> record, QChar code, int pictureWidth, int pictureHeight,
                  bool rotated, int pointSize, SideViews* views = nullptr);
void RenderGlyph56(std::span<std::uint8_t> record, QChar code, int pictureWidth, int pictureHeight, bool swap,
                   int pointSize, SideViews* views = nullptr);

// A picture resource by name ("BADPOWER", "LOGO56", ...).
void RenderPicture6(std::span<std::uint8_t> record, const QString& resourceName, SideViews* views = nullptr);
void RenderPicture56(std::span<std::uint8_t> record, const QString& resourceName);

// Packs a whole surface upright in StripPacking, as the TOLM-6 label and picture operations do.
void PackStrips(const DrawingSurface& surface, std::span<std::uint8_t> record);
// Packs a whole surface in BandPacking: the step the three TOLM-56 operations share.
void PackBands(const DrawingSurface& surface, std::span<std::uint8_t> record);
