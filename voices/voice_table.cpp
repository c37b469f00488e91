/*
 * Keeps the voice rows and selection, and turns sound file headers into rows. AddVoiceFile reads a
 * header, formats its fields as text and appends the row; RefreshVoiceTable later parses the size
 * and coding back from that text to fill in numbers, type names and totals. A refresh is therefore
 * needed after rows are added or removed. Selection changes go through SetCurrentRow, which
 * notifies the observer.
 */
#include "voices/voice_table.h"

#include <algorithm>
#include <utility>

#include <QLocale>

#include "common/model.h"
#include "common/operator.h"
#include "voices/sound_file.h"

const VoiceRow& VoiceHeaderRow() {
    static const VoiceRow header = [] {
        VoiceRow h;
        h[ColNumber] = QStringLiteral("№");
        h[ColCode] = QStringLiteral("Код");
        h[ColFileName] = QStringLiteral("Имя файла");
        h[ColSeconds] = QStringLiteral("Секунды");
        h[ColSize] = QStringLiteral("Размер");
        h[ColType] = QStringLiteral("Тип");
        return h;
    }();
    return header;
}

void VoiceTable::RemoveRow(int r) {
    // Voice row r is stored at index r - 1. The selection is left alone, so the caller or the next
    // refresh must bring it back into range.
    rows_.erase(rows_.begin() + (r - 1));
}

void VoiceTable::SwapRows(int a, int b) {
    std::swap(Row(a), Row(b));
}

void VoiceTable::SetCurrentRow(int r) {
    // Selecting the same row again does not run the observer, even if the row's contents have
    // changed.
    if (r == current_) return;
    // Stored before the call, so the observer reads the new row from CurrentRow.
    current_ = r;
    if (observer_) observer_();
}

std::uint64_t VoiceRoom(std::int32_t size) {
    // Going through unsigned 32 bits restores sizes of 2 GiB and more, which the table shows as
    // negative: -1 counts as 4294967295. Widening before adding 4 keeps the sum from wrapping.
    const std::uint64_t bytes = std::uint64_t(std::uint32_t(size)) + 4;
    const std::uint64_t sectors = (bytes + SectorSize - 1) / SectorSize;
    return sectors * SectorSize;
}

void RefreshVoiceTable(VoiceTable& table) {
    table.usedVolume_ = 0;
    table.dataVolume_ = 0;
    table.voiceCount_ = 0;
    for (int r = 1; r <= table.VoiceRowCount(); ++r) {
        VoiceRow& row = table.Row(r);
        // toInt yields 0 for text that is not a number, so such a row still counts its 4-byte
        // head.
        const std::uint64_t room = VoiceRoom(row[ColSize].toInt());
        table.usedVolume_ += std::uint32_t(room);
        table.dataVolume_ += room;
        row[ColType] = CodingName(row[ColCoding].toInt());
        const std::uint32_t number = table.voiceCount_ + 1;
        row[ColNumber] = (number <= 9 ? QStringLiteral("0") : QString()) + QString::number(number);
        row[ColCode].clear();
        ++table.voiceCount_;
    }
    // Runs after the totals are complete, because moving the selection may call the observer. The
    // first voice added to an empty table becomes current here.
    if (table.IsEmpty())
        table.SetCurrentRow(0);
    else if (table.CurrentRow() == 0 || table.CurrentRow() > table.VoiceRowCount())
        table.SetCurrentRow(1);
}

QString DurationText(std::int32_t durationMs, const QString& decimalPoint) {
    // Four significant digits at most and one decimal, rounded half away from zero, in whole
    // milliseconds so that no binary fraction rounds the wrong way.
    constexpr std::int64_t FixedLimitSeconds = 10000;  // five digits before the separator: exponent form
    // Widened before negating, since the lowest 32-bit value has no positive counterpart.
    const std::int64_t ms = durationMs < 0 ? -std::int64_t(durationMs) : std::int64_t(durationMs);
    const QString sign = durationMs < 0 ? QStringLiteral("-") : QString();
    // 12345 ms gives 123 tenths, shown as 12,3 when the separator is a comma.
    const std::int64_t tenths = (ms + 50) / 100;
    if (tenths < 10000)  // under 1000 s the tenth is the fourth significant digit or finer
        return sign + QString::number(tenths / 10) + decimalPoint + QString::number(tenths % 10);
    // 999950 ms rounds to 10000 tenths and so arrives here, giving 1000,0.
    const std::int64_t seconds = (ms + 500) / 1000;  // from 1000 s the fourth digit is the unit
    if (seconds < FixedLimitSeconds) return sign + QString::number(seconds) + decimalPoint + u'0';

    // Exponent form with four significant digits, as 1,235E+4.
    int digits = 0;
    for (std::int64_t rest = ms; rest > 0; rest /= 10) ++digits;
    std::int64_t scale = 1;
    for (int i = 4; i < digits; ++i) scale *= 10;
    // For 12345678 ms, 8 digits give scale 10000 and mantissa 1235, hence 1,235E+4.
    std::int64_t mantissa = (ms + scale / 2) / scale;
    // 9999500 ms rounds to mantissa 10000, which becomes 1000 with one more digit: 1,000E+4.
    if (mantissa >= 10000) {  // rounding carried into a new digit
        mantissa /= 10;
        ++digits;
    }
    const int exponent = digits - 1 - 3;  // of seconds, from milliseconds
    return sign + QString::number(mantissa / 1000) + decimalPoint +
           QStringLiteral("%1").arg(mantissa % 1000, 3, 10, QLatin1Char('0')) + QStringLiteral("E+") +
           QString::number(exponent);
}

QString FileNamePart(const QString& path) {
#ifdef _WIN32
    const qsizetype cut = std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u':'), path.lastIndexOf(u'/')});
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    // Without a separator cut is -1, so the whole path is returned.
    return path.mid(cut + 1);
}

namespace {

// Refreshes before showing the message, then maps Ok to -1 and any other answer to 0.
int Refuse(const QString& text, Operator& op, const std::function<void()>& refresh) {
    refresh();
    const Answer answer =
        op.ShowMessage(text.toStdString(), CaptionError, MessageIcon::Warning, MessageButtons::OkCancel);
    return answer == Answer::Ok ? -1 : 0;
}

}  // namespace

int AddVoiceFile(VoiceTable& table, const QString& path, Operator& op, const std::function<void()>& refresh) {
    SoundFileHeader header;
    // An exception for a file that cannot be opened passes to the caller before any row is added.
    switch (ReadSoundFileHeader(path, header)) {
        case HeaderReadResult::NotFound:
            return Refuse(QStringLiteral("Файл ") + path + QStringLiteral(" не найден"), op, refresh);
        case HeaderReadResult::BadFormat:
            return Refuse(QStringLiteral("Файл ") + path + QStringLiteral(" - неверный формат"), op, refresh);
        case HeaderReadResult::Ok:
            break;
    }
    VoiceRow row;
    row[ColFileName] = FileNamePart(path);
    row[ColSeconds] = DurationText(header.durationMs, QLocale().decimalPoint());
    // A length above 2147483647 is written as negative, a form that toInt in the refresh can still
    // read.
    row[ColSize] = QString::number(std::int32_t(header.dataLength));
    row[ColPath] = path;
    row[ColCoding] = QString::number(std::int8_t(header.coding));
    row[ColDataLength] = row[ColSize];
    row[ColFlag] = QStringLiteral("1");
    // Number and type are still empty here; on success the refresh is left to the caller.
    table.AppendRow(row);
    return 1;
}
