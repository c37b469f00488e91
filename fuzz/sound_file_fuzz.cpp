// The sound file header and the table's intake of a file: any bytes, taken as one .tlm file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "voices/sound_file.h"
#include "voices/voice_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= SoundHeaderSize) {
        const SoundFileHeader h = ParseSoundFileHeader(std::span(data, size));
        FUZZ_CHECK(h.HasMagic() == (std::string_view(reinterpret_cast<const char*>(data), 4) == SoundMagic));
        (void)CodingName(h.coding);
        (void)DurationText(h.durationMs, QStringLiteral(","));
    }

    // The table's own road: the file read back by path, then a refresh that sums the volume.
    const QString path = WriteFuzzFile("voice.tlm", data, size);
    VoiceTable table;
    GoOnOperator op;
    int refreshes = 0;
    const int added = AddVoiceFile(table, path, op, [&] { ++refreshes; });
    FUZZ_CHECK(added == 1 || added == -1);
    FUZZ_CHECK((added == 1) == (table.VoiceRowCount() == 1));
    FUZZ_CHECK((added == 1) == (op.messages == 0));
    if (added == 1) {
        // Twice, so the sum of the volume is exercised past one row.
        table.AppendRow(table.Row(1));
        RefreshVoiceTable(table);
        const SoundFileHeader h = ParseSoundFileHeader(std::span(data, size));
        FUZZ_CHECK(table.Cell(1, ColSize).toInt() == std::int32_t(h.dataLength));
        FUZZ_CHECK(table.UsedVolume() == std::uint32_t(2 * VoiceVolume(std::int32_t(h.dataLength))));
        FUZZ_CHECK(table.CurrentRow() == 1);
    }
    return 0;
}
