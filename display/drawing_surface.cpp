#include "display/drawing_surface.h"

#include <stdexcept>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#if ZALIV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// 96 dots per inch, the resolution the device's pictures were designed at.
constexpr int DotsPerMeter96 = 3780;
constexpr const char* FontResource = ":/fonts/LiberationSans-Regular.ttf";

#if ZALIV_HAVE_FONTCONFIG
// A machine's font settings may force the auto-hinter on every face, which would move pixels of our
// text; the shipped face is always hinted by its own instructions. The rule goes last, so it wins.
void PinHinting(const QString& family) {
    const QByteArray rule =
        "<?xml version=\"1.0\"?><fontconfig><match target=\"font\"><test name=\"family\">"
        "<string>" +
        family.toHtmlEscaped().toUtf8() +
        "</string></test><edit name=\"autohint\" mode=\"assign\"><bool>false</bool></edit>"
        "</match></fontconfig>";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rule.constData()),
                                   FcFalse);
}
#else
void PinHinting(const QString&) {}
#endif

// Registers the shipped face once and gives its family name.
QString ShippedFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(FontResource));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty())
            throw std::runtime_error("the font resource LiberationSans-Regular.ttf is missing");
        PinHinting(families.first());
        return families.first();
    }();
    return family;
}

QImage WithResolution(QImage image) {
    image.setDotsPerMeterX(DotsPerMeter96);
    image.setDotsPerMeterY(DotsPerMeter96);
    return image;
}

}  // namespace

QFont SurfaceFont(int pointSize) {
    QFont font(ShippedFamily());
    font.setPointSize(pointSize);
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging | QFont::PreferMatch));
    // Hinting is fixed here rather than taken from the machine's font settings.
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}

QString PictureResourcePath(const QString& name) {
    return QStringLiteral(":/pictures/") + name + QStringLiteral(".pbm");
}

DrawingSurface::DrawingSurface(QImage image) : image_(WithResolution(std::move(image))) {}

DrawingSurface::DrawingSurface(int width, int height)
    : DrawingSurface(QImage(width, height, QImage::Format_RGB32)) {
    image_.fill(Black);
}

DrawingSurface DrawingSurface::FromPicture(const QString& name) {
    // The embedded pictures never change while the program runs; decoding one per label made the
    // labels the slowest part of an image build, so each is decoded once. Drawing on the surface
    // detaches its own copy.
    static QHash<QString, QImage> decoded;
    auto it = decoded.constFind(name);
    if (it == decoded.constEnd()) {
        QImage picture(PictureResourcePath(name), "PBM");
        if (picture.isNull()) throw std::runtime_error("picture resource not found: " + name.toStdString());
        it = decoded.insert(name, picture.convertToFormat(QImage::Format_RGB32));
    }
    return DrawingSurface(*it);
}

void DrawingSurface::FillRect(const QRect& rect, QRgb colour) {
    QPainter painter(&image_);
    painter.fillRect(rect, QColor::fromRgb(colour));
}

void DrawingSurface::SetFont(int pointSize) {
    font_ = SurfaceFont(pointSize);
}

void DrawingSurface::DrawText(int x, int y, const QString& text, QRgb colour) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.setPen(QColor::fromRgb(colour));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(QPoint(x, y + QFontMetrics(font_, &image_).ascent()), text);
}

int DrawingSurface::TextHeight(const QString&) const {
    return QFontMetrics(font_, &image_).height();
}

void DrawingSurface::CopyTo(QImage& box, int x, int y) const {
    QPainter painter(&box);
    painter.drawImage(QPoint(x, y), image_);
}
