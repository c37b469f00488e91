/*
 * Predicts the length of the file BuildImage will write by adding up the same areas and rounded
 * records, so a change to the image layout must be followed here as well.
 */
#include "image/image_size.h"

#include <QFileInfo>

#include "image/layout.h"
#include "resources/sounds.h"
#include "voices/voice_table.h"

std::uint64_t ImageBytesOf(const VoiceTable& table, DeviceModel model) {
    const auto voiceCount = std::uint32_t(table.VoiceRowCount());
    std::uint64_t bytes = std::uint64_t{FirstDataSector(model, voiceCount)} * SectorSize;
    for (int r = 1; r <= table.VoiceRowCount(); ++r)
        bytes +=
            std::uint64_t{VoiceRecordSectors(std::uint32_t(table.Cell(r, ColSize).toInt()))} * SectorSize;
    if (model == DeviceModel::Model6) {
        // A built-in sound is its header and data; its record is its data and a head of four bytes.
        for (const char* sound : BuiltInSoundNames) {
            const auto resource =
                std::uint64_t(QFileInfo(SoundResourcePath(QString::fromLatin1(sound))).size());
            // A sound of 512 bytes or less, a missing one included, counts as no data; a plain
            // subtraction would wrap.
            const std::uint64_t data = resource > SectorSize ? resource - SectorSize : 0;
            bytes += (data + VoiceDataHeadBytes + SectorSize - 1) / SectorSize * SectorSize;
        }
    }
    return bytes;
}
