// zaliv-cli label, picture and glyph: one DisplayBitmap record as the image builder makes it, written
// as the record's bytes or, for a .png file, as a picture of it enlarged four times.

#include <vector>

#include <QFile>

#include "cli/cli.h"
#include "display/drawing_surface.h"
#include "display/packing.h"
#include "display/rasteriser.h"
#include "display/record_image.h"

namespace {

// Renders a single label, picture or glyph for one of two device models and saves it. Each command
// checks its options first, has the renderer for the model fill a buffer of RecordBufferSize
// bytes, and passes the whole buffer to WriteRecord. That function picks the form of the output by
// the file name, and for raw bytes asks ExtentOf how much of the buffer belongs to the record.
// Rendering must therefore come before writing, since the size is read back from the record
// itself.
constexpr int PngScale = 4;
// Room for the largest record a picture of at most 255 x 255 pixels can give.
constexpr std::size_t RecordBufferSize = RecordExtent(255 * 32);

// Both bounds are inclusive. toInt gives 0 for text that is no number, which may lie within the
// range, so ok is tested as well: for --number, 0 passes and "abc" throws.
int NumberOption(const CliArgs& args, const QString& option, int low, int high) {
    const QString text = args.Required(option);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw CliError{
            QStringLiteral("--%1: число от %2 до %3, а не «%4»").arg(option).arg(low).arg(high).arg(text)};
    return value;
}

// The bytes the record owns in an image.
std::size_t ExtentOf(std::span<const std::uint8_t> record, DeviceModel model, bool glyph) {
    // The first two bytes of a rendered record are its packing dimensions, from which the data
    // length follows. A Model6 glyph is the exception: it takes the fixed Glyph6Extent whatever
    // its dimensions.
    if (model == DeviceModel::Model6)
        return glyph ? Glyph6Extent : RecordExtent(StripPacking{record[0], record[1]}.DataLength());
    return RecordExtent(BandPacking{record[0], record[1]}.DataLength());
}

// Returns the command's exit status. The suffix test ignores case, so X.PNG also becomes a
// picture; any other name gets raw bytes.
int WriteRecord(const QString& path, std::span<const std::uint8_t> record, DeviceModel model, bool glyph) {
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        if (!RecordImage(record, model, PngScale).save(path, "PNG")) {
            PrintErr(QStringLiteral("Не удалось записать файл %1\n").arg(path));
            return 1;
        }
        return 0;
    }
    const std::size_t extent = ExtentOf(record, model, glyph);
    QFile file(path);
    // Only the record's own extent is written, not the rest of the buffer, and a short write
    // counts as a failure. Opening truncates, so an earlier file's contents are gone even if the
    // write then fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(record.data()), qint64(extent)) != qint64(extent)) {
        PrintErr(QStringLiteral("Не удалось записать файл %1\n").arg(path));
        return 1;
    }
    return 0;
}

int RunLabel(const QStringList& arguments) {
    const CliArgs args(arguments, {"model", "number", "name", "output"}, {"framed"});
    const DeviceModel model = ModelOption(args, {DeviceModel::Model6, DeviceModel::Model56});
    const int number = NumberOption(args, QStringLiteral("number"), 0, 999999);
    const QString name = args.Required(QStringLiteral("name"));
    const QString output = args.Required(QStringLiteral("output"));
    // The vector starts zeroed, so bytes the renderer leaves alone are written as 0.
    std::vector<std::uint8_t> record(RecordBufferSize);
    if (model == DeviceModel::Model6)
        RenderLabel6(record, number, name, args.Flag(QStringLiteral("framed")));
    else
        RenderLabel56(record, number, name, args.Flag(QStringLiteral("framed")));
    return WriteRecord(output, record, model, false);
}

int RunPicture(const QStringList& arguments) {
    const CliArgs args(arguments, {"model", "output"}, {});
    const DeviceModel model = ModelOption(args, {DeviceModel::Model6, DeviceModel::Model56});
    const QString output = args.Required(QStringLiteral("output"));
    if (args.Positional().size() != 1) throw CliError{QStringLiteral("нужно одно имя картинки")};
    const QString name = args.Positional().first();
    // Checked before rendering so that a mistyped name ends as a usage error.
    if (!QFile::exists(PictureResourcePath(name)))
        throw CliError{QStringLiteral("нет картинки «%1»").arg(name)};
    std::vector<std::uint8_t> record(RecordBufferSize);
    if (model == DeviceModel::Model6)
        RenderPicture6(record, name);
    else
        RenderPicture56(record, name);
    return WriteRecord(output, record, model, false);
}

int RunGlyph(const QStringList& arguments) {
    const CliArgs args(arguments, {"model", "code", "width", "height", "size", "output"}, {"rotated"});
    const DeviceModel model = ModelOption(args, {DeviceModel::Model6, DeviceModel::Model56});
    // A QChar holds one 16-bit unit, hence the upper bound of 0xFFFF; characters beyond it would
    // need a surrogate pair.
    const int code = NumberOption(args, QStringLiteral("code"), 1, 0xFFFF);
    // Width and height are limited to 255 because the record keeps each dimension in a single
    // byte.
    const int width = NumberOption(args, QStringLiteral("width"), 1, 255);
    const int height = NumberOption(args, QStringLiteral("height"), 1, 255);
    const int size = NumberOption(args, QStringLiteral("size"), 1, 200);
    const bool rotated = args.Flag(QStringLiteral("rotated"));
    const QString output = args.Required(QStringLiteral("output"));
    std::vector<std::uint8_t> record(RecordBufferSize);
    // Only Model6 needs this check: its glyphs are written at a fixed extent, so a longer record
    // would be cut off. For Model56 the extent grows with the dimensions.
    if (model == DeviceModel::Model6) {
        // The glyph owns one sector; a larger picture would not fit its place in an image.
        if (RecordHeadSize + StripPacking{width, height}.DataLength() > Glyph6Extent)
            throw CliError{QStringLiteral("глиф %1 x %2 не помещается в один сектор").arg(width).arg(height)};
        RenderGlyph6(record, QChar(code), width, height, rotated, size);
    } else {
        RenderGlyph56(record, QChar(code), width, height, rotated, size);
    }
    // The last argument makes ExtentOf treat a Model6 record as a glyph, so its raw file has the
    // same length for a small glyph as for a large one.
    return WriteRecord(output, record, model, true);
}

// The closing true marks a command that draws, for which main creates an off-screen
// QGuiApplication instead of the bare core. The number before it is the place in the help list,
// lowest first.
const CliRegistration label(
    {"label", "--model 6|56 --number N --name ТЕКСТ [--framed] --output ФАЙЛ",
     "метка голоса, как в образе (байты записи или картинка .png, увеличенная вчетверо)", 40, RunLabel,
     true});
const CliRegistration picture({"picture", "--model 6|56 ИМЯ --output ФАЙЛ",
                               "картинка из ресурсов программы (LOGO, BADPOWER56, ...), как в образе", 41,
                               RunPicture, true});
const CliRegistration glyph(
    {"glyph", "--model 6|56 --code КОД --width W --height H [--rotated] --size ПТ --output ФАЙЛ",
     "глиф одного символа по его коду (48 — «0»), как в образе", 42, RunGlyph, true});

}  // namespace
