/*
 * Draws labels, glyphs and pictures on an off-screen surface, then reads it back pixel by pixel
 * and sets a bit in the caller's record for each lit one. PackUpright does this for all but the
 * TOLM-6 glyph, which has its own loop because it may be turned. Debug views are called only once
 * the record is complete, so a refused buffer never reaches them.
 */
#include "display/rasteriser.h"

#include <algorithm>
#include <stdexcept>

#include "display/drawing_surface.h"
#include "display/packing.h"

namespace {

// Clears the bytes the record owns; a buffer too short for them is the caller's fault.
void ClearExtent(std::span<std::uint8_t> record, std::size_t extent) {
    // Checked before the first write, so a refused buffer keeps its old contents.
    if (record.size() < extent)
        throw std::invalid_argument("the record buffer is shorter than the record's extent");
    std::fill_n(record.begin(), extent, std::uint8_t(0));
}

// Each side gets one byte, so neither may exceed 255.
void WriteSize(std::span<std::uint8_t> record, int width, int height) {
    record[0] = std::uint8_t(width);
    record[1] = std::uint8_t(height);
}

// Packs the surface's lit pixels upright into the record's cleared extent.
template <typename Packing>
void PackUpright(const DrawingSurface& surface, std::span<std::uint8_t> record) {
    const Packing packing{surface.Width(), surface.Height()};
    // Unlit pixels are skipped below, so their bits are zero only because of this clear. It also
    // wipes bytes 0 and 1, which is why the size is written last.
    ClearExtent(record, RecordExtent(packing.DataLength()));
    for (int x = 0; x < surface.Width(); ++x)
        for (int y = 0; y < surface.Height(); ++y)
            if (surface.IsLit(x, y)) Set(record, packing, x, y);
    WriteSize(record, surface.Width(), surface.Height());
}

// What differs between the labels of the two models.
struct LabelStyle {
    const char* plainBackground;
    const char* framedBackground;
    int pointSize;
    int x;
    int line1Bottom;  // line 1 ends here: its y is this minus its cell height
    int line2Top;
};
constexpr LabelStyle Label6Style{"LABEL0", "LABEL1", 8, 2, 15, 17};
constexpr LabelStyle Label56Style{"LABEL0_56", "LABEL1_56", 16, 4, 31, 33};

// The label text on its background: a black outline one pixel around, then the text in lime.
DrawingSurface DrawLabel(const LabelStyle& style, int number, const QString& name, bool framed) {
    DrawingSurface surface = DrawingSurface::FromPicture(
        QString::fromLatin1(framed ? style.framedBackground : style.plainBackground));
    const LabelLines lines = MakeLabelLines(number, name);
    surface.SetFont(style.pointSize);
    const int y1 = style.line1Bottom - surface.TextHeight(lines.first);
    const int y2 = style.line2Top;
    // Both outlines are finished before any lime is drawn; a later black copy would cover lit
    // strokes.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            surface.DrawText(style.x + dx, y1 + dy, lines.first, Black);
            surface.DrawText(style.x + dx, y2 + dy, lines.second, Black);
        }
    surface.DrawText(style.x, y1, lines.first, Lime);
    surface.DrawText(style.x, y2, lines.second, Lime);
    return surface;
}

// One character in lime on black, its cell at the top-left corner; what falls outside is cut off.
DrawingSurface DrawGlyph(QChar code, int width, int height, int pointSize) {
    DrawingSurface surface(width, height);
    surface.FillRect(QRect(0, 0, width, height), Black);
    surface.SetFont(pointSize);
    surface.DrawText(0, 0, QString(code), Lime);
    return surface;
}

}  // namespace

// Cuts at the last "." or the first "[", whichever comes earlier, then trims spaces and control
// characters from both ends. In "Гусь [2].tlm" a is 9 and b is 6, so five characters are kept and
// the trailing space goes.
QString MakeDisplayName(const QString& fileName) {
    // Positions counted from 1, 0 when the character is absent.
    qsizetype a = fileName.lastIndexOf(u'.') + 1;
    qsizetype b = fileName.indexOf(u'[') + 1;
    // A missing mark takes the other's position; with neither, both stay 0 and the name comes out
    // empty.
    if (b == 0) b = a;
    if (a == 0) a = b;
    const qsizetype keep = std::max<qsizetype>(std::min(a, b) - 1, 0);
    QString name = fileName.left(keep);
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name[first].unicode() <= 32) ++first;
    while (last > first && name[last - 1].unicode() <= 32) --last;
    return name.mid(first, last - first);
}

LabelLines MakeLabelLines(int number, const QString& name) {
    const QString text = QString::number(number) + u'.' + name;
    // The number and its dot stand in front, so the first line is never empty. Any further "#"
    // stays in the second line.
    const qsizetype hash = text.indexOf(u'#');
    if (hash < 0) return {text, QString()};
    return {text.left(hash), text.mid(hash + 1)};
}

void RenderLabel6(std::span<std::uint8_t> record, int number, const QString& name, bool framed) {
    PackStrips(DrawLabel(Label6Style, number, name, framed), record);
}

void RenderLabel56(std::span<std::uint8_t> record, int number, const QString& name, bool framed,
                   SideViews* views) {
    const DrawingSurface surface = DrawLabel(Label56Style, number, name, framed);
    PackBands(surface, record);
    if (views) views->ShowLabelSurface(surface.Image());
}

void RenderGlyph6(std::span<std::uint8_t> record, QChar code, int pictureWidth, int pictureHeight,
                  bool rotated, int pointSize, SideViews* views) {
    const DrawingSurface surface = rotated ? DrawGlyph(code, pictureHeight, pictureWidth, pointSize)
                                           : DrawGlyph(code, pictureWidth, pictureHeight, pointSize);
    // A fixed extent: the buffer must hold it whatever the picture's size.
    ClearExtent(record, Glyph6Extent);
    const StripPacking packing{pictureWidth, pictureHeight};
    for (int x = 0; x < surface.Width(); ++x)
        for (int y = 0; y < surface.Height(); ++y) {
            // For a turned 32 x 16 picture the surface is 16 x 32: its pixel (0, 31) is stored at
            // (0, 0) and (0, 0) at (31, 0).
            if (!surface.IsLit(x, y)) continue;
            // Turned a quarter turn clockwise: the surface's left column becomes the stored top row.
            if (rotated)
                Set(record, packing, pictureWidth - 1 - y, x);
            else
                Set(record, packing, x, y);
        }
    WriteSize(record, pictureWidth, pictureHeight);
    if (views) views->ShowScratch(surface.Image(), surface.Width(), surface.Height());
}

// Unlike rotated in RenderGlyph6, swap leaves the character upright and only exchanges the sides,
// so the size bytes hold pictureHeight first, then pictureWidth.
void RenderGlyph56(std::span<std::uint8_t> record, QChar code, int pictureWidth, int pictureHeight, bool swap,
                   int pointSize, SideViews* views) {
    const DrawingSurface surface = swap ? DrawGlyph(code, pictureHeight, pictureWidth, pointSize)
                                        : DrawGlyph(code, pictureWidth, pictureHeight, pointSize);
    PackBands(surface, record);
    if (views) views->ShowScratch(surface.Image(), pictureWidth, pictureHeight);
}

void RenderPicture6(std::span<std::uint8_t> record, const QString& resourceName, SideViews* views) {
    // The picture sets the record's size; a missing one throws before the record is touched.
    const DrawingSurface surface = DrawingSurface::FromPicture(resourceName);
    PackStrips(surface, record);
    if (views) views->ShowScratch(surface.Image(), surface.Width(), surface.Height());
}

void RenderPicture56(std::span<std::uint8_t> record, const QString& resourceName) {
    PackBands(DrawingSurface::FromPicture(resourceName), record);
}

void PackStrips(const DrawingSurface& surface, std::span<std::uint8_t> record) {
    PackUpright<StripPacking>(surface, record);
}

void PackBands(const DrawingSurface& surface, std::span<std::uint8_t> record) {
    PackUpright<BandPacking>(surface, record);
}
