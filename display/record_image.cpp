/*
 * Unpacks a record into an RGB image by painting a white block for each lit pixel the model's
 * packing reports.
 */
#include "display/record_image.h"

#include "display/drawing_surface.h"
#include "display/packing.h"

QImage RecordImage(std::span<const std::uint8_t> record, DeviceModel model, int scale) {
    if (record.size() < RecordHeadSize)
        throw std::invalid_argument("a picture record needs its two size bytes");
    QImage image(record[0] * scale, record[1] * scale, QImage::Format_RGB32);
    image.fill(Black);
    // At scale 2 the pixel (3, 1) fills columns 6 and 7 of rows 2 and 3.
    auto lit = [&](int x, int y) {
        for (int j = 0; j < scale; ++j)
            for (int i = 0; i < scale; ++i) image.setPixel(x * scale + i, y * scale + j, White);
    };
    if (model == DeviceModel::Model56)
        ForEachLitPixel<BandPacking>(record, lit);
    else
        ForEachLitPixel<StripPacking>(record, lit);
    return image;
}
