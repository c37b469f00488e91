#pragma once
// The off-screen picture the rasteriser draws on and reads back pixel by pixel.
//
// Text is always drawn in the face we ship in our resources (metric-compatible with "Arial"), at 96
// dots per inch and without smoothing, so the same text gives the same pixels on every machine,
// whatever fonts it has installed and whatever its screen.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

// Colours as the device pictures use them. A pixel is lit when its colour is anything but black.
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb Lime = 0xFF00FF00;
inline constexpr QRgb White = 0xFFFFFFFF;

// The face every text is drawn in, at a size in points: the shipped "Arial" replacement, unsmoothed,
// unhinted by the machine's settings.
QFont SurfaceFont(int pointSize);

class DrawingSurface {
  public:
    // A black surface of the given size.
    DrawingSurface(int width, int height);
    // A surface holding the named picture resource ("LABEL0", "BADPOWER", ...); white pixels are lit.
    // Throws std::runtime_error when there is no such picture.
    static DrawingSurface FromPicture(const QString& name);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    void FillRect(const QRect& rect, QRgb colour);

    // The font of the following texts: the shipped face at pointSize points.
    void SetFont(int pointSize);
    // Draws text with its cell's top-left corner at (x, y); only the glyph pixels change, and what
    // runs past an edge is cut off.
    void DrawText(int x, int y, const QString& text, QRgb colour);
    // The height of the text's cell in the current font.
    int TextHeight(const QString& text) const;

    QRgb Pixel(int x, int y) const { return image_.pixel(x, y); }
    bool IsLit(int x, int y) const { return (image_.pixel(x, y) & 0xFFFFFF) != 0; }
    void SetPixel(int x, int y, QRgb colour) { image_.setPixel(x, y, colour); }

    // Copies the whole surface onto box with its top-left corner at (x, y).
    void CopyTo(QImage& box, int x, int y) const;

    const QImage& Image() const { return image_; }

  private:
    explicit DrawingSurface(QImage image);

    QImage image_;
    QFont font_;
};

// The resource path of a picture by its name.
QString PictureResourcePath(const QString& name);
