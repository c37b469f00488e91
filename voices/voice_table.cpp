#include "voices/voice_table.h"

#include <algorithm>
#include <cmath>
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
    rows_.erase(rows_.begin() + (r - 1));
}

void VoiceTable::SwapRows(int a, int b) {
    std::swap(Row(a), Row(b));
}

void VoiceTable::SetCurrentRow(int r) {
    if (r == current_) return;
    current_ = r;
    if (observer_) observer_();
}

std::uint64_t VoiceRoom(std::int32_t size) {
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
        const std::uint64_t room = VoiceRoom(row[ColSize].toInt());
        table.usedVolume_ += std::uint32_t(room);
        table.dataVolume_ += room;
        row[ColType] = CodingName(row[ColCoding].toInt());
        const std::uint32_t number = table.voiceCount_ + 1;
        row[ColNumber] = (number <= 9 ? QStringLiteral("0") : QString()) + QString::number(number);
        row[ColCode].clear();
        ++table.voiceCount_;
    }
    if (table.IsEmpty())
        table.SetCurrentRow(0);
    else if (table.CurrentRow() == 0 || table.CurrentRow() > table.VoiceRowCount())
        table.SetCurrentRow(1);
}

QString DurationText(std::int32_t durationMs, const QString& decimalPoint) {
    const std::int64_t ms = durationMs;
    // Tenths of a second from whole milliseconds, halves away from zero: exact, no binary fractions.
    const std::int64_t tenths = (ms >= 0 ? ms + 50 : ms - 50) / 100;
    const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    if (magnitude < 100000)  // under 10000 s: four significant digits fit before the separator
        return sign + QString::number(magnitude / 10) + decimalPoint + QString::number(magnitude % 10);

    // Exponent form with four significant digits, as 1,235E+4.
    const double seconds = double(ms) / 1000.0;
    int exponent = int(std::floor(std::log10(std::fabs(seconds))));
    double mantissa = seconds / std::pow(10.0, exponent);
    long long digits = std::llround(std::fabs(mantissa) * 1000.0);
    if (digits >= 10000) {  // rounding carried into a new digit
        digits /= 10;
        ++exponent;
    }
    return (seconds < 0 ? QStringLiteral("-") : QString()) + QString::number(digits / 1000) + decimalPoint +
           QStringLiteral("%1").arg(digits % 1000, 3, 10, QLatin1Char('0')) + QStringLiteral("E+") +
           QString::number(exponent);
}

QString FileNamePart(const QString& path) {
#ifdef _WIN32
    const qsizetype cut = std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u':'), path.lastIndexOf(u'/')});
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    return path.mid(cut + 1);
}

namespace {

int Refuse(const QString& text, Operator& op, const std::function<void()>& refresh) {
    refresh();
    const Answer answer =
        op.ShowMessage(text.toStdString(), CaptionError, MessageIcon::Warning, MessageButtons::OkCancel);
    return answer == Answer::Ok ? -1 : 0;
}

}  // namespace

int AddVoiceFile(VoiceTable& table, const QString& path, Operator& op, const std::function<void()>& refresh) {
    SoundFileHeader header;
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
    row[ColSize] = QString::number(std::int32_t(header.dataLength));
    row[ColPath] = path;
    row[ColCoding] = QString::number(std::int8_t(header.coding));
    row[ColDataLength] = row[ColSize];
    row[ColFlag] = QStringLiteral("1");
    table.AppendRow(row);
    return 1;
}
